#!/usr/bin/env bash
# arv's output byte for byte. A case is a script in golden/, NAME.sh, run in a
# scratch folder of its own; what it prints on standard output and standard
# error and its exit status must equal NAME.stdout, NAME.stderr and NAME.exit
# beside it. The scratch folder's path is written <WORK> before comparing.
#   golden_test.sh ARV NAME                          compare
#   ARV_GOLDEN_UPDATE=1 golden_test.sh ARV NAME      store what the case gives instead
#
# A case calls arv by that name and has these helpers:
#   quiet COMMAND...     a step that must succeed; its output is kept out of the record
#   try COMMAND...       a step whose output is recorded: a "$ COMMAND" line on both
#                        streams before it, and "[exit N]" on standard output after it
#   bytes FILE COUNT [SEED]   writes COUNT bytes that do not compress, the same on every run
set -uo pipefail
arv=$1 name=$2
# The case runs elsewhere.
[[ $arv == /* ]] || arv="$PWD/$arv"
golden="$(cd "$(dirname "$0")" && pwd)/golden"
[ -f "$golden/$name.sh" ] || { echo "no case $golden/$name.sh" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
work=$(cd "$scratch" && pwd -P)
mkdir "$work/run"

# arv by name, as a program of its own, so that a case can signal it.
mkdir "$work/bin"
ln -s "$arv" "$work/bin/arv"
export PATH="$work/bin:$PATH"
quiet() {
  "$@" >"$ARV_GOLDEN_LOG" 2>&1 </dev/null && return 0
  local status=$?
  echo "the step '$*' failed with status $status:" >&2
  cat "$ARV_GOLDEN_LOG" >&2
  exit 99
}
try() {
  printf '$ %s\n' "$*"
  printf '$ %s\n' "$*" >&2
  "$@" </dev/null
  printf '[exit %d]\n' "$?"
}
bytes() {
  python3 - "$1" "$2" "${3:-1}" <<'PY'
import sys
path, count, state = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
out = bytearray(count)
for i in range(count):
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    out[i] = state >> 16 & 0xFF
open(path, "wb").write(out)
PY
}
export -f quiet try bytes
export ARV_GOLDEN_LOG="$work/step.log"
# Stamps are shown in local time, modes depend on the umask, messages on the locale.
export TZ=UTC LC_ALL=C.UTF-8
umask 022

(cd "$work/run" && bash "$golden/$name.sh") >"$work/stdout" 2>"$work/stderr" </dev/null
echo $? >"$work/exit"

# The scratch folder as <WORK>, whichever spelling of it arv printed.
for f in stdout stderr; do
  python3 - "$work/$f" "$work" "$scratch" <<'PY'
import sys
path, *folders = sys.argv[1:]
text = open(path, "rb").read()
for folder in folders:
    text = text.replace(folder.encode(), b"<WORK>")
open(path, "wb").write(text)
PY
done

if [ -n "${ARV_GOLDEN_UPDATE:-}" ]; then
  for f in stdout stderr exit; do cp "$work/$f" "$golden/$name.$f"; done
  echo "stored [$name]"
  exit 0
fi
failed=0
for f in stdout stderr exit; do
  if ! cmp -s "$golden/$name.$f" "$work/$f"; then
    echo "FAIL [$name]: $f differs (- stored, + now):" >&2
    diff -u --label "stored $name.$f" --label "now" "$golden/$name.$f" "$work/$f" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "PASS [$name]"
exit "$failed"
