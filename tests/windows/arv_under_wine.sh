#!/usr/bin/env bash
# arv.exe under Wine where Windows differs from Linux: names longer than 260
# characters, names that differ only in case, the modes a tree packed on
# Windows records, the separators of what it prints, laying out an installer
# folder twice, and a damaged volume.
#   arv_under_wine.sh ARV CASE      (ARV runs arv.exe through Wine)
set -uo pipefail
arv=$1 case=$2
source "$(dirname "$0")/../support/cli_checks.sh"
lacks() { ! grep -qF -- "$2" "$1" || fail "$(basename "$1") holds '$2': $(grep -F -- "$2" "$1" | head -3)"; }
win() { printf '%s' "$1" | tr / '\\'; }
# Wine runs arv.exe in a working folder of the test's own: nothing may land there.
mkdir "$work/cwd"
cd "$work/cwd" || exit 1
empty_cwd() { [ -z "$(ls -A "$work/cwd")" ] || fail "written into the working folder: $(ls -A "$work/cwd" | head -3)"; }

case $case in
  long-path)
    # 36-character folders down to a path of more than 300 characters.
    deep=$work/app
    while [ ${#deep} -lt 300 ]; do deep=$deep/abcdefghijklmnopqrstuvwxyz0123456789; done
    mkdir -p "$deep"
    printf 'at the bottom' >"$deep/deep.txt"
    rel=${deep#"$work"/}
    for manifest in --manifest ""; do
      rm -rf "$work/out"
      # shellcheck disable=SC2086 # an empty option is no argument
      expect 0 "$arv" pack -q $manifest -o "$work/long.arv" "$work/app"
      expect 0 "$arv" test "$work/long.arv"
      expect 0 "$arv" extract "$work/long.arv" "$work/out" --full-path
      [ "$(cat "$work/out/$rel/deep.txt" 2>/dev/null)" = 'at the bottom' ] ||
        fail "${manifest:-plain}: deep.txt is not at its place: $(find "$work/out" -type f | head -3)"
      empty_cwd
    done
    # A restore directory that is itself longer than 260 characters.
    expect 0 "$arv" extract "$work/long.arv" "$deep/again" --full-path
    [ -f "$deep/again/$rel/deep.txt" ] || fail "not restored below a long restore directory"
    empty_cwd
    ;;
  case-pair)
    mkdir -p "$work/app/doc"
    printf 'capital' >"$work/app/doc/Index.html"
    printf 'small' >"$work/app/doc/index.html"
    # Wine sees both on this case-sensitive disk; a Windows disk would hold one.
    expect 0 "$arv" pack -q --manifest -o "$work/pair.arv" "$work/app"
    contains "$work/stderr" '"app/doc/Index.html" and "app/doc/index.html" differ only in case'
    expect 0 "$arv" test "$work/pair.arv"
    for manifest in --manifest ""; do
      rm -rf "$work/out"
      # shellcheck disable=SC2086
      expect 0 "$arv" pack -q $manifest -o "$work/pair.arv" "$work/app"
      expect 1 "$arv" extract "$work/pair.arv" "$work/out" --full-path
      contains "$work/stderr" "$(win "$work/out/app/doc/index.html")"
      contains "$work/stderr" "$(win "$work/out/app/doc/Index.html")\", which this restore made under a name that differs only in case"
      [ "$(cat "$work/out/app/doc/Index.html")" = capital ] || fail "${manifest:-plain}: the first file was replaced"
    done
    expect 2 "$arv" make-installer "$work/app" "$work/inst" --app A --title T --windows "$work/app/doc/Index.html"
    contains "$work/stderr" 'differ only in case'
    [ ! -e "$work/inst" ] || fail "make-installer wrote $(ls "$work/inst")"
    ;;
  modes)
    mkdir -p "$work/app/bin"
    for f in bin/tool.exe bin/RUN.BAT bin/go.cmd bin/old.com readme.txt bin/tool.exe.txt; do printf x >"$work/app/$f"; done
    expect 0 "$arv" pack -q --manifest -o "$work/m.arv" "$work/app"
    expect 0 "$arv" list "$work/m.arv"
    for want in "dir 0755 app" "dir 0755 app/bin" "file 0755 app/bin/tool.exe" "file 0755 app/bin/RUN.BAT" \
                "file 0755 app/bin/go.cmd" "file 0755 app/bin/old.com" "file 0644 app/readme.txt" \
                "file 0644 app/bin/tool.exe.txt"; do
      read -r kind mode path <<<"$want"
      # Through the environment: awk -v would read the backslashes as escapes.
      K=$kind M=$mode P=$(win "$path") awk '$1 == ENVIRON["K"] && $2 == ENVIRON["M"] && $NF == ENVIRON["P"] { found = 1 }
                                             END { exit !found }' "$work/stdout" || fail "not listed as $kind $mode: $path: $(grep -F "$(basename "$path")" "$work/stdout")"
    done
    lacks "$work/stdout" "0666"
    lacks "$work/stdout" "0777"
    ;;
  separators)
    mkdir -p "$work/app/sub"
    printf 'a' >"$work/app/sub/a.txt"
    expect 0 "$arv" pack -q --manifest -o "$work/s.arv" "$work/app"
    expect 0 "$arv" list "$work/s.arv"
    contains "$work/stdout" 'app\sub\a.txt'
    lacks "$work/stdout" 'app/sub'
    expect 0 "$arv" extract "$work/s.arv" "$work/out" --full-path --events
    contains "$work/stdout" "$(printf 'restored\t%s' "$(win "$work/out/app/sub/a.txt")")"
    lacks "$work/stdout" '/'
    ;;
  make-installer)
    mkdir -p "$work/app"
    printf 'one' >"$work/app/a.txt"
    printf 'first setup' >"$work/setup-1.exe"
    printf 'second setup' >"$work/setup-2.exe"
    expect 0 "$arv" make-installer "$work/app" "$work/inst" --app A --title T --windows "$work/setup-1.exe"
    printf 'two' >"$work/app/a.txt"
    expect 0 "$arv" make-installer "$work/app" "$work/inst" --app A --title T --windows "$work/setup-2.exe"
    [ "$(cat "$work/inst/setup.exe")" = 'second setup' ] || fail "setup.exe was not replaced"
    expect 0 "$arv" extract "$work/inst/setup.arv" "$work/out"
    [ "$(cat "$work/out/a.txt")" = two ] || fail "the archive was not replaced"
    ;;
  damaged-volume)
    mkdir -p "$work/app"
    head -c 60000 /dev/urandom >"$work/app/b.bin"
    expect 0 "$arv" pack -q --level none --max-size 30000 -o "$work/v.arv" "$work/app"
    printf 'XXXX' | dd of="$work/v.002" bs=1 conv=notrunc status=none
    for command in "extract $work/v.arv $work/out" "list $work/v.arv" "test $work/v.arv"; do
      # shellcheck disable=SC2086
      "$arv" $command >"$work/stdout" 2>"$work/stderr" </dev/null
      status=$?
      [ "$status" -ne 0 ] || fail "$command exited 0 over a damaged volume"
      contains "$work/stderr" "the volume $work/v.002 does not begin"
    done
    ;;
  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
