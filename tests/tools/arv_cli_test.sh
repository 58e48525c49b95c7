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


source "$(dirname "$0")/../support/product_tree.sh"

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
  manifest)
    umask 022
    make_product "$work/app"
    mkdir -p "$work/v"
    expect 0 "$arv" pack -q -o "$work/v/setup.arv" --manifest --level max --max-size 40k "$work/app"
    [ -f "$work/v/setup.002" ] || fail "expected two volumes"
    expect 0 "$arv" test "$work/v/setup.arv"
    contains "$work/stdout" "every digest of the manifest matches"
    expect 0 "$arv" list "$work/v/setup.arv"
    contains "$work/stdout" "$(printf 'file  0755')"
    contains "$work/stdout" "app/bin/tool"
    contains "$work/stdout" "$(printf 'link  0777')"
    contains "$work/stdout" "app/share/tool -> ../bin/tool"
    contains "$work/stdout" "$(printf 'dir   0700')"
    contains "$work/stdout" "app/docs/日本語/ファイル.txt"
    contains "$work/stdout" "app/share/big.bin  (2 volumes)"
    contains "$work/stdout" ", with a manifest"
    expect 0 "$arv" extract "$work/v/setup.arv" "$work/out"
    same_product "$work/app" "$work/out/app"
    # Again over what is there: links and files are replaced, nothing is written through them.
    expect 0 "$arv" extract "$work/v/setup.arv" "$work/out"
    same_product "$work/app" "$work/out/app"
    ;;
  damage)
    mkdir -p "$work/app"
    head -c 30000 /dev/urandom >"$work/app/1-before.bin"
    head -c 30000 /dev/urandom >"$work/app/2-hit.bin"
    printf 'after' >"$work/app/3-after.txt"
    for level in none max; do
      expect 0 "$arv" pack -q -o "$work/$level.arv" --manifest --level "$level" "$work/app"
      # One byte flipped in the middle of 2-hit.bin's first block, stored or compressed.
      python3 - "$work/$level.arv" "$work/bad-$level.arv" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
pos = b.index(b'\\2-hit.bin') + len(b'\\2-hit.bin') + 8  # past the entry's name, its stamp and the magic
size = abs(struct.unpack('<i', b[pos:pos + 4])[0])
b[pos + 4 + size // 2] ^= 0x20
open(sys.argv[2], 'wb').write(b)
PY
      "$arv" test "$work/bad-$level.arv" >"$work/stdout" 2>"$work/stderr"
      [ $? -ne 0 ] || fail "arv test passed a flipped byte ($level)"
      contains "$work/stderr" "2-hit.bin"
      expect 1 "$arv" extract "$work/bad-$level.arv" "$work/out-$level"
      contains "$work/stderr" "2-hit.bin"
      cmp -s "$work/app/1-before.bin" "$work/out-$level/app/1-before.bin" || fail "the file before the damage ($level)"
    done
    # A stored block has no check of its own: only the digest finds it.
    expect 1 "$arv" test "$work/bad-none.arv"
    contains "$work/stderr" "damaged: \"app/2-hit.bin\": its content does not match the archive's manifest"
    expect 1 "$arv" extract "$work/bad-none.arv" "$work/out-again"
    contains "$work/stderr" "$work/out-again/app/2-hit.bin: its content does not match the archive"
    ;;
  space)
    mkdir -p "$work/app"
    head -c 3000000 /dev/urandom >"$work/app/big.bin"
    expect 0 "$arv" pack -q -o "$work/big.arv" --manifest --level none "$work/app"
    expect 0 "$arv" pack -q -o "$work/plain.arv" --level none "$work/app"
    mkdir -p "$work/small"
    if ! mount -t tmpfs -o size=1m tmpfs "$work/small" 2>/dev/null; then
      echo "SKIP [$case]: cannot mount a small filesystem here"
      exit 0
    fi
    trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
    for archive in big plain; do
      expect 1 "$arv" extract "$work/$archive.arv" "$work/small/target"
      contains "$work/stderr" "Not enough free space for the installation in \"$work/small/target\": it needs 3"
      contains "$work/stderr" "bytes (1.0 MiB) are free"
      [ -z "$(ls -A "$work/small")" ] || fail "something was written ($archive)"
    done
    # Asked to go on, the restore meets the full disk itself and says so.
    expect 1 "$arv" extract "$work/big.arv" "$work/small/target" --no-space-check
    contains "$work/stderr" "No space left on device"
    ;;
  encoding)
    mkdir -p "$work/app"
    printf 'r' >"$work/app/résumé.txt"
    printf 'j' >"$work/app/日本.txt"
    expect 0 "$arv" pack -q -o "$work/plain.arv" --title "Café Tool" "$work/app"
    contains "$work/stderr" "cannot be written in Windows-1252"
    grep -qF "$(printf 'r\xe9sum\xe9.txt')" "$work/plain.arv" || fail "the name is not stored in Windows-1252"
    expect 0 "$arv" list "$work/plain.arv"
    contains "$work/stdout" "C:\\app\\résumé.txt"
    contains "$work/stdout" "title \"Café Tool\""
    expect 0 "$arv" extract "$work/plain.arv" "$work/out" --full-path
    [ "$(cat "$work/out/app/résumé.txt")" = r ] || fail "résumé.txt is not restored by its UTF-8 name"
    [ -f "$work/out/app/__.txt" ] || fail "a name Windows-1252 cannot hold is its stored name without a manifest"
    expect 0 "$arv" pack -q -o "$work/m.arv" --manifest "$work/app"
    expect 0 "$arv" extract "$work/m.arv" "$work/out-m"
    [ "$(cat "$work/out-m/app/日本.txt")" = j ] || fail "the manifest does not keep the exact name"
    # The configuration: Windows-1252 in the file, UTF-8 on the terminal, UTF-8 written by hand still readable.
    expect 0 "$arv" config -o "$work/SETUPMN.ARV" --app "Café Tool" --title "Café Setup"
    python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], "rb").read()))' \
      "$work/SETUPMN.ARV" >"$work/ini"
    grep -qF "$(printf 'App=Caf\xe9 Tool')" "$work/ini" || fail "the configuration is not Windows-1252: $(od -c "$work/ini" | head -3)"
    expect 0 "$arv" config --show "$work/SETUPMN.ARV"
    contains "$work/stdout" "App=Café Tool"
    python3 -c 'import sys, zlib; open(sys.argv[1], "wb").write(zlib.compress("[Setup]\r\nApp=Café à la main\r\n".encode()))' \
      "$work/HAND.ARV"
    expect 0 "$arv" config --show "$work/HAND.ARV"
    contains "$work/stdout" "App=Café à la main"
    expect 0 "$arv" config -o "$work/CJK.ARV" --app "日本 Tool"
    contains "$work/stderr" "Windows-1252 cannot hold"
    ;;
  *) fail "unknown case" ;;
esac
[ "$failures" -eq 0 ] && echo "PASS [$case]"
exit $((failures > 0))
