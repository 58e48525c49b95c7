# What the command-line test scripts share: a scratch folder, failures counted
# and said with the case's name, and a command's exit status and output kept.
# The sourcing script sets case before it sources this file.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*" >&2; failures=$((failures + 1)); }
# expect STATUS COMMAND...: runs it, keeping stdout and stderr in $work/stdout and $work/stderr
expect() {
  local want=$1
  shift
  "$@" >"$work/stdout" 2>"$work/stderr" </dev/null
  local got=$?
  # A Windows build ends its text lines in CR LF.
  sed -i 's/\r$//' "$work/stdout" "$work/stderr"
  [ "$got" -eq "$want" ] || fail "'$*' exited $got, want $want; stderr: $(head -c 600 "$work/stderr")"
}
contains() { grep -qF -- "$2" "$1" || fail "$(basename "$1") lacks '$2': $(head -c 600 "$1")"; }
