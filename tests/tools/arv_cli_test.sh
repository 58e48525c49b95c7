#!/usr/bin/env bash
# arv as its users meet it: standard output, standard error and exit status,
# and round trips through pack and extract that compare bytes and times.
#   arv_cli_test.sh ARV CASE
set -uo pipefail
arv=$1 case=$2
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
  [ "$got" -eq "$want" ] || fail "'$*' exited $got, want $want; stderr: $(cat "$work/stderr")"
}
# A path as arv prints the paths it makes: with "\" in a Windows build.
native() { if [ "${ARV_PATH_STYLE:-}" = windows ]; then printf '%s' "$1" | tr / '\\'; else printf '%s' "$1"; fi; }
contains() { grep -qF -- "$2" "$1" || fail "$(basename "$1") lacks '$2': $(head -c 400 "$1")"; }

# A folder of files of awkward sizes, with modification times of their own.
make_tree() {
  local d=$1
  mkdir -p "$d/sub/deeper"
  : >"$d/empty.txt"
  head -c 16384 /dev/urandom >"$d/exact-block.bin"
  head -c 16385 /dev/urandom >"$d/sub/one-more.bin"
  yes "a line of text that compresses well" | head -c 200000 >"$d/sub/text.txt"
  head -c 70000 /dev/urandom >"$d/sub/deeper/noise.bin"
  printf 'x' >"$d/sub/deeper/tiny"
  touch -d '2003-05-14 10:30:01' "$d/empty.txt"
  touch -d '1999-12-31 23:59:58' "$d/sub/text.txt"
}

# Compares two trees byte for byte and their times at two-second resolution.
same_tree() {
  diff -r "$1" "$2" >/dev/null || { fail "trees differ: $(diff -rq "$1" "$2" | head -3)"; return; }
  (cd "$1" && find . -type f) | while read -r f; do
    a=$(stat -c %Y "$1/$f") b=$(stat -c %Y "$2/$f")
    [ $((a - a % 2)) -eq "$b" ] || echo "time of $f: $b, want $((a - a % 2))"
  done >"$work/times"
  [ -s "$work/times" ] && fail "$(cat "$work/times")"
}

case $case in
  roundtrip)
    make_tree "$work/app"
    for level in none fastest default max; do
      expect 0 "$arv" pack -q -o "$work/$level.arv" --level "$level" --file-list "$work/app"
      expect 0 "$arv" test "$work/$level.arv"
      expect 0 "$arv" extract "$work/$level.arv" "$work/out-$level" --full-path
      same_tree "$work/app" "$work/out-$level/app"
    done
    ;;
  volumes)
    mkdir -p "$work/app/sub"
    : >"$work/app/empty.txt"
    head -c 16384 /dev/urandom >"$work/app/exact-block.bin"
    head -c 16385 /dev/urandom >"$work/app/sub/one-more.bin"
    yes "text" | head -c 30000 >"$work/app/sub/text.txt"
    # Sizes that cut inside entry headers, at block boundaries and inside blocks.
    for size in 120 200 1000 4096 16400 16412 16416 16428 20000 33000 65536 300k; do
      rm -rf "$work/v" "$work/out"
      mkdir "$work/v"
      expect 0 "$arv" pack -q -o "$work/v/setup.arv" --level default --max-size "$size" "$work/app"
      case $size in *k) limit=$(( ${size%k} * 1024 )) ;; *) limit=$size ;; esac
      for v in "$work"/v/*; do
        [ "$(stat -c %s "$v")" -le "$limit" ] || fail "$(basename "$v") is larger than $size"
      done
      expect 0 "$arv" extract "$work/v/setup.arv" "$work/out" --full-path
      same_tree "$work/app" "$work/out/app"
    done
    # Too small to make progress.
    expect 2 "$arv" pack -q -o "$work/small.arv" --max-size 10 "$work/app"
    ;;
  events)
    mkdir -p "$work/app"
    printf 'hello' >"$work/app/a.txt"
    head -c 40000 /dev/urandom >"$work/app/b.bin"
    expect 0 "$arv" pack -q -o "$work/x.arv" --level none --max-size 30000 "$work/app"
    expect 0 "$arv" extract "$work/x.arv" "$work/out" --events
    a=$(native "$work/out/a.txt")
    printf 'progress\t0\t%s\nprogress\t0\t%s\nrestored\t%s\n' "$a" "$a" "$a" >"$work/want"
    head -3 "$work/stdout" | diff - "$work/want" >/dev/null || fail "first events: $(head -3 "$work/stdout")"
    contains "$work/stdout" "$(printf 'disk\t2')"
    [ "$(tail -1 "$work/stdout")" = "$(printf 'progress\t100\t')" ] || fail "last event: $(tail -1 "$work/stdout")"
    [ "$(grep -c '^restored' "$work/stdout")" -eq 3 ] || fail "b.bin spans two volumes: three 'restored' lines expected"
    ;;
  failures)
    mkdir -p "$work/app"
    head -c 50000 /dev/urandom >"$work/app/b.bin"
    printf 'hi' >"$work/app/a.txt"
    expect 1 "$arv" extract "$work/none.arv" "$work/out"
    contains "$work/stderr" "no archive at $work/none.arv"
    expect 0 "$arv" pack -q -o "$work/v.arv" --level none --max-size 20000 "$work/app"
    rm "$work/v.002"
    expect 1 "$arv" extract "$work/v.arv" "$work/out"
    contains "$work/stderr" "the next volume is missing: $work/v.002"
    expect 0 "$arv" pack -q -o "$work/d.arv" --level none "$work/app"
    # Cut inside a file's data: that file fails (error 1); cut inside an entry's name: the restore stops at once.
    head -c 100 "$work/d.arv" >"$work/cut.arv"
    expect 1 "$arv" extract "$work/cut.arv" "$work/out2"
    contains "$work/stderr" "Stream read error"
    head -c 20 "$work/d.arv" >"$work/cut2.arv"
    expect 2 "$arv" extract "$work/cut2.arv" "$work/out5"
    contains "$work/stderr" "Stream read error"
    head -c 5 "$work/d.arv" >"$work/header.arv"
    expect 2 "$arv" extract "$work/header.arv" "$work/out3"
    contains "$work/stderr" "Cannot read archive"
    # A damaged byte inside a stored block is not noticed; inside the section header it is.
    python3 - "$work/d.arv" "$work/bad.arv" <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
i = b.index(b'EC2\0', b.index(b'b.bin'))
b[i + 2] = ord('X')
open(sys.argv[2], 'wb').write(b)
PY
    expect 1 "$arv" extract "$work/bad.arv" "$work/out4"
    contains "$work/stderr" "error 1: Cannot read file"
    contains "$work/stderr" "Invalid archive type"
    expect 2 "$arv" test "$work/bad.arv"
    expect 2 "$arv" extract
    expect 2 "$arv" extract "$work/d.arv" "$work/o" --mode sometimes
    expect 2 "$arv" nonsense
    expect 0 "$arv" --help
    contains "$work/stdout" "make-installer"
    expect 0 "$arv" --version
    ;;
  list)
    mkdir -p "$work/demo/docs"
    printf 'abc' >"$work/demo/docs/a.txt"
    printf 'abc' >"$work/demo/a.txt"
    touch -d '2003-05-14 10:30:00' "$work/demo/a.txt"
    expect 0 "$arv" pack -o "$work/l.arv" --title "The Title" "$work/demo"
    contains "$work/stderr" "share the file name 'a.txt'"
    expect 0 "$arv" list "$work/l.arv"
    contains "$work/stdout" "2003-05-14 10:30:00  C:\\demo\\a.txt"
    contains "$work/stdout" "C:\\demo\\docs\\a.txt"
    contains "$work/stdout" "2 files in 1 volume, title \"The Title\""
    ;;
  terminal)
    command -v script >/dev/null || { echo "SKIP: no script(1)"; exit 0; }
    mkdir -p "$work/app"
    head -c 50000 /dev/urandom >"$work/app/b.bin"
    expect 0 "$arv" pack -q -o "$work/t.arv" --level none --max-size 30000 "$work/app"
    # q at the prompt cancels; the first part stays.
    printf 'q\n' | script -qec "'$arv' extract '$work/t.arv' '$work/out'" /dev/null >"$work/tty" 2>&1
    [ "${PIPESTATUS[1]}" -eq 1 ] || fail "q at the prompt did not end with status 1"
    contains "$work/tty" "Insert disk 2"
    [ -f "$work/out/b.bin" ] && [ "$(stat -c %s "$work/out/b.bin")" -lt 50000 ] || fail "the cut file's first part is missing"
    printf '\n' | script -qec "'$arv' extract '$work/t.arv' '$work/out2'" /dev/null >"$work/tty" 2>&1
    cmp -s "$work/app/b.bin" "$work/out2/b.bin" || fail "Enter at the prompt did not go on"
    ;;
  make-installer)
    mkdir -p "$work/app"
    printf 'x' >"$work/app/f.txt"
    printf 'BM....' >"$work/pic.bmp"
    expect 0 "$arv" make-installer "$work/app" "$work/inst" --app "My App" --title "My Setup" --picture "$work/pic.bmp"
    for f in setup SETUPMN.ARV setup.arv setup.bmp; do [ -e "$work/inst/$f" ] || fail "no $f"; done
    [ -x "$work/inst/setup" ] || fail "setup is not executable"
    expect 0 "$arv" config --show "$work/inst/SETUPMN.ARV"
    contains "$work/stdout" "App=My App"
    contains "$work/stdout" "Bk=Bmp"
    expect 2 "$arv" make-installer "$work/app" "$work/inst2" --app A --title T --bk Bmp
    printf 'GIF' >"$work/bad.bmp"
    expect 2 "$arv" make-installer "$work/app" "$work/inst3" --app A --title T --picture "$work/bad.bmp"
    ;;
  single-file)
    make_tree "$work/app"
    expect 0 "$arv" make-installer "$work/app" --app "My App" --title "My Setup" --system-libraries --level none \
      --single-file "$work/p.run"
    contains "$work/stdout" "p.run: "
    [ -x "$work/p.run" ] || fail "p.run is not executable"
    [ -z "$(find "$work" -maxdepth 1 -name 'p.run.*')" ] || fail "scratch files left beside p.run"
    expect 0 "$work/p.run" --check
    contains "$work/stdout" "intact"
    expect 0 "$work/p.run" --help
    contains "$work/stdout" "--extract DIR"
    expect 2 "$work/p.run" --bogus
    # --extract gives a complete installer folder, product archive included.
    expect 0 "$work/p.run" --extract "$work/x"
    [ -x "$work/x/setup" ] && [ -f "$work/x/SETUPMN.ARV" ] || fail "the extracted folder lacks setup or SETUPMN.ARV"
    expect 0 "$arv" extract "$work/x/setup.arv" "$work/restored" --full-path
    same_tree "$work/app" "$work/restored/app"
    # One changed byte anywhere is found: in the runner (its help text, so that it
    # still runs), in the installer folder's archive, in a stored block of the
    # product, in the trailer's offsets, digest and magic.
    size=$(stat -c %s "$work/p.run")
    read -r folder _ product _ < <(od -An -tu8 -w32 -j $((size - 56)) -N 32 "$work/p.run")
    text=$(grep -boa "only unpack the installer" "$work/p.run" | head -1 | cut -d: -f1)
    mkdir -p "$work/rt"
    for at in "$text" $((folder + 100)) $((product + 2000)) $((size - 50)) $((size - 20)) $((size - 3)); do
      cp "$work/p.run" "$work/d.run"
      b=$(od -An -tu1 -j "$at" -N 1 "$work/d.run" | tr -d ' ')
      printf "\\$(printf %03o $((b ^ 0x5a)))" | dd of="$work/d.run" bs=1 seek="$at" conv=notrunc status=none
      expect 1 "$work/d.run" --check
      contains "$work/stderr" "damaged"
      expect 2 env XDG_RUNTIME_DIR="$work/rt" DISPLAY=:9999 "$work/d.run"
      contains "$work/stderr" "damaged"
    done
    [ -z "$(ls -A "$work/rt")" ] || fail "a damaged file was unpacked"
    head -c $((size - 1000)) "$work/p.run" >"$work/d.run"
    expect 1 "$work/d.run" --check
    expect 2 "$arv" make-installer "$work/app" --app A --title T --single-file "$work/q.run" --max-size 10k
    contains "$work/stderr" "--max-size"
    expect 2 "$arv" make-installer "$work/app" --app A --title T
    ;;
  *) fail "unknown case" ;;
esac
[ "$failures" -eq 0 ] && echo "PASS [$case]"
exit $((failures > 0))
