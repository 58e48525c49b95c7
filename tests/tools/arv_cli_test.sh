#!/usr/bin/env bash
# arv as its users meet it: standard output, standard error and exit status,
# and round trips through pack and extract that compare bytes and times.
#   arv_cli_test.sh ARV CASE
set -uo pipefail
arv=$1 case=$2
source "$(dirname "$0")/../support/cli_checks.sh"
# A path as arv prints the paths it makes: with "\" in a Windows build.
native() { if [ "${ARV_PATH_STYLE:-}" = windows ]; then printf '%s' "$1" | tr / '\\'; else printf '%s' "$1"; fi; }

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

# Compares two trees byte for byte and their times at two-second resolution,
# or with a third argument "exact" (a manifest's times) to the nanosecond (100 ns on Windows).
same_tree() {
  diff -r "$1" "$2" >/dev/null || { fail "trees differ: $(diff -rq "$1" "$2" | head -3)"; return; }
  (cd "$1" && find . -type f) | while read -r f; do
    if [ "${3:-}" = exact ]; then
      a=$(stat -c %.9Y "$1/$f") b=$(stat -c %.9Y "$2/$f")
      # Windows keeps times in 100-nanosecond ticks (ARV_TIME_TICKS=100ns): the finer part is cut.
      if [ "${ARV_TIME_TICKS:-}" = 100ns ]; then a=${a%??}00 b=${b%??}00; fi
      [ "$a" = "$b" ] || echo "time of $f: $b, want $a"
      continue
    fi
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
      same_tree "$work/app" "$work/out-$level/app" exact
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
    # Events that cannot be written stop the restore and say why: whoever reads
    # them would otherwise miss files that were written all the same.
    mkdir -p "$work/many"
    for i in $(seq 300); do printf '%s' "$i" >"$work/many/file-$i.txt"; done
    expect 0 "$arv" pack -q -o "$work/many.arv" --level none "$work/many"
    got=0
    "$arv" extract --events "$work/many.arv" "$work/out-full" >/dev/full 2>"$work/stderr" </dev/null || got=$?
    [ "$got" -eq 2 ] || fail "extract --events into a full device exited $got, want 2"
    contains "$work/stderr" "cannot write the events to standard output"
    written=$(find "$work/out-full" -type f | wc -l)
    [ "$written" -lt 300 ] || fail "the restore went on after its events could not be written"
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
    # q at the prompt cancels; no part of the cut file stays, under any name.
    printf 'q\n' | script -qec "'$arv' extract '$work/t.arv' '$work/out'" /dev/null >"$work/tty" 2>&1
    [ "${PIPESTATUS[1]}" -eq 1 ] || fail "q at the prompt did not end with status 1"
    contains "$work/tty" "Please insert disk 2"
    [ -z "$(ls -A "$work/out" 2>/dev/null)" ] || fail "a part of the cut file stayed: $(ls -A "$work/out")"
    printf '\n' | script -qec "'$arv' extract '$work/t.arv' '$work/out2'" /dev/null >"$work/tty" 2>&1
    cmp -s "$work/app/b.bin" "$work/out2/b.bin" || fail "Enter at the prompt did not go on"
    # The progress line counts the bytes written of all there are.
    contains "$work/tty" "] 100% 48.8 KiB of 48.8 KiB "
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
    # A folder for Windows: setup.exe as given, nothing bundled, a Windows directory proposed.
    printf 'MZ' >"$work/built.exe"
    expect 0 "$arv" make-installer "$work/app" "$work/win" --windows "$work/built.exe" --app A --title T
    [ "$(LC_ALL=C ls "$work/win" | tr '\n' ' ')" = "SETUPMN.ARV setup.arv setup.exe " ] || fail "Windows folder: $(ls "$work/win")"
    cmp -s "$work/built.exe" "$work/win/setup.exe" || fail "setup.exe is not the program given"
    contains "$work/stdout" 'start it with'
    expect 0 "$arv" config --show "$work/win/SETUPMN.ARV"
    contains "$work/stdout" 'Dir=C:\app'
    expect 2 "$arv" make-installer "$work/app" "$work/win2" --windows "$work/built.exe" --setup "$work/built.exe" --app A --title T
    # A failure late in the making (a manifest larger than a volume) leaves the
    # earlier folder as it was, byte for byte, and makes no new one. Names that
    # no stored name holds are no failure: they ship under stand-ins.
    printf 'odd' >"$work/app/back\\slash"
    printf 'odd' >"$work/app/$(printf 'new\nline')"
    expect 0 "$arv" make-installer "$work/app" "$work/inst" --app "My App" --title "My Setup" --max-size 2k
    contains "$work/stderr" "holds a backslash"
    before=$(cd "$work/inst" && find . -type f -exec md5sum {} + | LC_ALL=C sort)
    for i in $(seq 400); do printf '%s' "$i" >"$work/app/a-file-with-a-long-name-for-the-manifest-$i.txt"; done
    expect 2 "$arv" make-installer "$work/app" "$work/inst" --app "Other" --title "Other" --max-size 2k
    [ "$(cd "$work/inst" && find . -type f -exec md5sum {} + | LC_ALL=C sort)" = "$before" ] ||
      fail "a failed make-installer changed the folder"
    expect 2 "$arv" make-installer "$work/app" "$work/fresh" --app "Other" --title "Other" --max-size 2k
    [ ! -e "$work/fresh" ] || fail "a failed make-installer left $(ls -A "$work/fresh")"
    [ -z "$(find "$work" -maxdepth 1 -name 'inst.*' -o -maxdepth 1 -name 'fresh.*')" ] || fail "scratch folders left"
    ;;
  manifest)
    umask 022
    make_product "$work/app"
    printf 'helper\n' >"$work/app/bin/helper" && chmod 4755 "$work/app/bin/helper"
    # One file under three names in two folders, and one whose other name is not packed.
    ln "$work/app/bin/tool" "$work/app/bin/tool-again" && ln "$work/app/bin/tool" "$work/app/share/tool-too"
    ln "$work/app/a/copyright" "$work/not-packed"
    mkdir -p "$work/v"
    # Packed in Tokyo and installed in New York, the tree keeps its times to the nanosecond.
    expect 0 env TZ=Asia/Tokyo "$arv" pack -q -o "$work/v/setup.arv" --manifest --level max --max-size 40k "$work/app"
    [ -f "$work/v/setup.002" ] || fail "expected two volumes"
    export TZ=America/New_York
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
    contains "$work/stdout" "$(printf 'hard  0755')"
    contains "$work/stdout" "app/share/tool-too  (hard link of app/bin/tool)"
    contains "$work/stdout" ", with a manifest"
    expect 0 "$arv" extract "$work/v/setup.arv" "$work/out" --dry-run
    contains "$work/stdout" "create   $work/out/app/bin/tool-again: nothing stands there, as a hard link of $work/out/app/bin/tool"
    expect 0 "$arv" extract "$work/v/setup.arv" "$work/out" --dry-run --events
    contains "$work/stdout" "$(printf 'create\t%s\tnothing stands there, as a hard link of %s' "$work/out/app/share/tool-too" "$work/out/app/bin/tool")"
    expect 0 "$arv" extract "$work/v/setup.arv" "$work/out"
    same_product "$work/app" "$work/out/app"
    # A bit not installed as packed is said once, with its path and why.
    [ "$(grep -c 'is installed without its set-user-ID bit' "$work/stderr")" = 1 ] ||
      fail "no single set-ID warning: $(cat "$work/stderr")"
    contains "$work/stderr" "app/bin/helper"
    # Again over what is there: links and files are replaced, nothing is written through them.
    expect 0 "$arv" extract "$work/v/setup.arv" "$work/out"
    same_product "$work/app" "$work/out/app"
    ;;
  dry-run)
    # --dry-run tells, file by file, what the same restore then does, in
    # every mode, over a folder with an older, a newer and a missing file,
    # with a manifest and without; and writes nothing.
    mkdir -p "$work/app"
    for f in older newer missing; do printf 'packed %s\n' "$f" >"$work/app/$f"; done
    touch -d '2020-06-01 12:00:00' "$work/app"/*
    expect 0 "$arv" pack -q -o "$work/tree.arv" --manifest "$work/app"
    expect 0 "$arv" pack -q -o "$work/plain.arv" "$work/app"
    for archive in tree plain; do
      for mode in all no-overwrite newer existing existing-newer; do
        out="$work/out-$archive-$mode"
        mkdir -p "$out/app"
        printf 'mine\n' >"$out/app/older" && touch -d '2001-01-01 00:00:00' "$out/app/older"
        printf 'mine\n' >"$out/app/newer" && touch -d '2030-01-01 00:00:00' "$out/app/newer"
        before=$(cd "$out" && find . -printf '%p %T@ %s\n' | LC_ALL=C sort)
        expect 0 "$arv" extract "$work/$archive.arv" "$out" --full-path --mode "$mode" --dry-run --events
        [ "$(cd "$out" && find . -printf '%p %T@ %s\n' | LC_ALL=C sort)" = "$before" ] ||
          fail "$archive $mode: the dry run wrote"
        [ "$(wc -l <"$work/stdout")" = 3 ] || fail "$archive $mode: not one line a file: $(cat "$work/stdout")"
        awk -F'\t' '$1 == "create" || $1 == "replace" { print $2 }' "$work/stdout" | LC_ALL=C sort >"$work/planned"
        cp "$work/stdout" "$work/plan"
        expect 0 "$arv" extract "$work/$archive.arv" "$out" --full-path --mode "$mode" --events
        awk -F'\t' '$1 == "restored" { print $2 }' "$work/stdout" | LC_ALL=C sort >"$work/done"
        cmp -s "$work/planned" "$work/done" ||
          fail "$archive $mode: planned $(tr '\n' ' ' <"$work/planned"), restored $(tr '\n' ' ' <"$work/done")"
        for f in older newer missing; do
          word=$(awk -F'\t' -v p="$out/app/$f" '$2 == p { print $1 }' "$work/plan")
          case $word in
            create | replace) want="packed $f" ;;
            keep) want=mine ;;
            skip) want="" ;;
            *) fail "$archive $mode: $f: '$word'" ;;
          esac
          [ "$(cat "$out/app/$f" 2>/dev/null)" = "$want" ] || fail "$archive $mode: $f holds '$(cat "$out/app/$f" 2>/dev/null)' after '$word'"
        done
      done
    done
    # The words a person reads, and a refusal with its reason.
    mkdir -p "$work/busy/app/older"
    expect 0 "$arv" extract "$work/tree.arv" "$work/busy" --mode newer --dry-run
    contains "$work/stdout" "refuse   $work/busy/app/older: a directory stands at its name"
    contains "$work/stdout" "create   $work/busy/app/missing: nothing stands there"
    ;;
  patterns)
    # Only the items that match are restored, from every volume in order; a
    # folder's pattern takes what it holds; without a manifest the stored names match.
    mkdir -p "$work/app/docs/sub" "$work/app/bin" "$work/v"
    printf 'a' >"$work/app/docs/a.txt"
    printf 'b' >"$work/app/docs/sub/b.txt"
    printf 't' >"$work/app/top.txt"
    head -c 30000 /dev/urandom >"$work/app/bin/tool"
    head -c 30000 /dev/urandom >"$work/app/bin/zzz.txt"
    expect 0 "$arv" pack -q -o "$work/v/t.arv" --manifest --level none --max-size 20k "$work/app"
    expect 0 "$arv" pack -q -o "$work/plain.arv" "$work/app"
    listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' '); }
    expect 0 "$arv" extract "$work/v/t.arv" "$work/o1" app/docs
    [ "$(listing "$work/o1")" = "./app ./app/docs ./app/docs/a.txt ./app/docs/sub ./app/docs/sub/b.txt " ] ||
      fail "app/docs took $(listing "$work/o1")"
    expect 0 "$arv" extract "$work/v/t.arv" "$work/o2" '*.txt' 'app/bin/t??l'
    [ "$(listing "$work/o2")" = "./app ./app/bin ./app/bin/tool ./app/bin/zzz.txt ./app/docs ./app/docs/a.txt ./app/docs/sub ./app/docs/sub/b.txt ./app/top.txt " ] ||
      fail "*.txt took $(listing "$work/o2")"
    cmp -s "$work/app/bin/zzz.txt" "$work/o2/app/bin/zzz.txt" || fail "a file over two volumes differs"
    expect 0 "$arv" extract "$work/plain.arv" "$work/o3" --full-path 'C:\app\docs\*'
    [ "$(listing "$work/o3")" = "./app ./app/docs ./app/docs/a.txt ./app/docs/sub ./app/docs/sub/b.txt " ] ||
      fail "a stored-name pattern took $(listing "$work/o3")"
    expect 0 "$arv" extract "$work/v/t.arv" "$work/o4" 'app/[a-c]*/*' --dry-run --events
    [ "$(cut -f2 "$work/stdout" | tr '\n' ' ')" = "$work/o4/app/bin/tool $work/o4/app/bin/zzz.txt " ] ||
      fail "the dry run planned $(cat "$work/stdout")"
    [ ! -e "$work/o4" ] || fail "the dry run made the folder"
    # A pattern that matches nothing is said, and the status says the work is not what was asked.
    expect 1 "$arv" extract "$work/v/t.arv" "$work/o5" app/docs 'app/nothing*'
    contains "$work/stderr" 'no item of the archive matches "app/nothing*"'
    [ -f "$work/o5/app/docs/a.txt" ] || fail "the patterns that matched were not restored"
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
    expect 0 "$arv" extract "$work/x/setup.arv" "$work/restored"
    same_tree "$work/app" "$work/restored" exact
    # What stands at setup.arv is replaced by a new file, never written through
    # (a hard link to a file elsewhere) nor waited on (a FIFO).
    mkdir -p "$work/x-link" "$work/x-fifo"
    printf 'not yours' >"$work/outside"
    ln "$work/outside" "$work/x-link/setup.arv"
    mkfifo "$work/x-fifo/setup.arv"
    for dir in x-link x-fifo; do
      expect 0 timeout 60 "$work/p.run" --extract "$work/$dir"
      [ -f "$work/$dir/setup.arv" ] && [ ! -p "$work/$dir/setup.arv" ] || fail "$dir: setup.arv is no regular file"
      cmp -s "$work/x/setup.arv" "$work/$dir/setup.arv" || fail "$dir: setup.arv differs"
      [ -z "$(find "$work/$dir" -name '.setup.arv-*')" ] || fail "$dir: a scratch file is left"
    done
    [ "$(cat "$work/outside")" = "not yours" ] || fail "--extract wrote through a hard link"
    # Every signal that can be caught removes the unpacked folder before the
    # runner ends by it. cat stands in for setup: it waits on a FIFO that
    # stays open until the signal has come.
    expect 0 "$arv" make-installer "$work/app" --app A --title T --system-libraries --level none --setup "$(command -v cat)" \
      --single-file "$work/cat.run"
    mkdir -p "$work/rt-sig"
    mkfifo "$work/hold"
    for sig in TERM INT HUP USR1 USR2 ALRM PIPE XCPU XFSZ; do
      (ulimit -c 0; exec env DISPLAY=:9999 XDG_RUNTIME_DIR="$work/rt-sig" "$work/cat.run" <"$work/hold" >/dev/null 2>&1) &
      pid=$!
      exec 7>"$work/hold"
      for _ in $(seq 600); do
        [ -n "$(find "$work/rt-sig" -name setup -perm -u+x 2>/dev/null)" ] && break
        sleep 0.05
      done
      kill -s "$sig" "$pid"
      wait "$pid"
      status=$?
      exec 7>&-
      want=$((128 + $(kill -l "$sig")))
      [ "$status" -eq "$want" ] || fail "SIG$sig: status $status, want $want"
      [ -z "$(ls -A "$work/rt-sig")" ] || fail "SIG$sig left the folder: $(ls "$work/rt-sig")"
      rm -rf "$work/rt-sig"/*
    done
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
  endings)
    mkdir -p "$work/app" "$work/adir"
    printf 'hi' >"$work/app/a.txt"
    head -c 50000 /dev/urandom >"$work/app/b.bin"
    # Every reading command: a missing archive is status 1 and named; a directory is named with its reason.
    for cmd in list test extract; do
      args=("$arv" "$cmd" "$work/none.arv")
      [ "$cmd" = extract ] && args+=("$work/out")
      expect 1 "${args[@]}"
      contains "$work/stderr" "no archive at $work/none.arv"
    done
    for cmd in list test; do
      expect 2 "$arv" "$cmd" "$work/adir"
      contains "$work/stderr" "Cannot read archive \"$work/adir\""
    done
    # list names the missing volume and shows what the volumes before it hold.
    expect 0 "$arv" pack -q -o "$work/v.arv" --level none --max-size 20000 "$work/app"
    mv "$work/v.002" "$work/v.keep"
    expect 1 "$arv" list "$work/v.arv"
    contains "$work/stderr" "the next volume is missing: $work/v.002"
    contains "$work/stdout" "a.txt"
    expect 1 "$arv" test "$work/v.arv"
    contains "$work/stderr" "the next volume is missing: $work/v.002"
    mv "$work/v.keep" "$work/v.002"
    # -q: nothing on either stream.
    expect 0 "$arv" extract -q "$work/v.arv" "$work/out-q"
    [ ! -s "$work/stdout" ] && [ ! -s "$work/stderr" ] || fail "-q printed: $(cat "$work/stdout" "$work/stderr")"
    # Markers with two digits and with number 0 ask for the path the restore opens, as the installer does.
    for marker in 02 000; do
      python3 - "$work/m$marker" "$marker" <<'PY'
import struct, sys
base, number = sys.argv[1], sys.argv[2]
i32 = lambda v: struct.pack('<i', v)
name = lambda t: i32(len(t)) + t.encode()
block = lambda b: i32(-len(b)) + b
first = (name("T") + i32(4) + i32(0) + name("C:\\f.txt") + i32(0x2EAE53C0) + b"EC2\0" + block(b"ab") +
         i32(0) + name("NEXT:DISK" + number))
second = b"EC2\0" + block(b"cd") + i32(0) + i32(0)
open(base + ".arv", "wb").write(first)
open(base + "." + number, "wb").write(second)
PY
      expect 0 "$arv" extract --events "$work/m$marker.arv" "$work/out-m$marker"
      # The disk text is the marker's number without its leading zeros: none at all for 000.
      want=$((10#$marker)); [ "$want" = 0 ] && want=
      grep -qx "$(printf 'disk\t%s' "$want")" "$work/stdout" || fail "NEXT:DISK$marker: no disk line '$want'"
      [ "$(cat "$work/out-m$marker/f.txt")" = abcd ] || fail "NEXT:DISK$marker: f.txt holds '$(cat "$work/out-m$marker/f.txt")'"
      rm "$work/m$marker.$marker"
      expect 1 "$arv" extract "$work/m$marker.arv" "$work/out-n$marker"
      contains "$work/stderr" "the next volume is missing: $work/m$marker.$marker"
    done
    # Stored names with a tab and a newline (an archive from elsewhere): each event stays one line, escaped.
    python3 - "$work/odd.arv" <<'PY'
import struct, sys
i32 = lambda v: struct.pack('<i', v)
name = lambda t: i32(len(t)) + t.encode()
entry = lambda n, data: name(n) + i32(0x2EAE53C0) + b"EC2\0" + i32(-len(data)) + data + i32(0)
open(sys.argv[1], "wb").write(name("T") + i32(2) + i32(0) + entry("C:\\tab\there", b"x") +
                              entry("C:\\new\nline", b"y") + i32(0))
PY
    expect 0 "$arv" extract --events "$work/odd.arv" "$work/out-odd"
    contains "$work/stdout" "$(printf 'restored\t')$work/out-odd/tab\\there"
    contains "$work/stdout" "$(printf 'restored\t')$work/out-odd/new\\nline"
    [ "$(grep -vc "$(printf '^\\(progress\\|restored\\|disk\\|error\\)\t')" "$work/stdout")" -eq 0 ] ||
      fail "a line that is no event: $(cat "$work/stdout")"
    [ "$(cat "$work/out-odd/$(printf 'tab\there')")" = x ] || fail "the name with a tab was not restored as it is"
    expect 0 "$arv" list "$work/odd.arv"
    contains "$work/stdout" 'C:\tab\there'
    contains "$work/stdout" 'C:\new\nline'
    ;;
  interrupted)
    # A slow reader of --events and a Ctrl-C or SIGTERM: every line whole, none lost, the stop reported.
    mkdir -p "$work/app"
    for i in $(seq 1 2000); do printf 'content of %04d' "$i" >"$work/app/f$i.txt"; done
    expect 0 "$arv" pack -q -o "$work/x.arv" --level none "$work/app"
    for signal in INT TERM; do
      rm -rf "$work/out"
      mkfifo "$work/pipe"
      "$arv" extract --events "$work/x.arv" "$work/out" >"$work/pipe" 2>"$work/stderr" </dev/null &
      pid=$!
      # Read slowly, so that arv's writes block, and stop it on the way.
      python3 - "$work/pipe" "$work/events" "$pid" "$signal" <<'PY'
import os, signal, sys, time
pipe, out, pid, sig = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
got = b""
sent = False
with open(pipe, "rb", buffering=0) as f:
    while True:
        chunk = f.read(512)
        if not chunk:
            break
        got += chunk
        time.sleep(0.002)
        if not sent and got.count(b"\n") > 300:
            os.kill(pid, getattr(signal, "SIG" + sig))
            sent = True
open(out, "wb").write(got)
PY
      wait "$pid"
      status=$?
      rm "$work/pipe"
      # 128 + the signal, as tar, unzip and 7z end; the folder and the cut file named.
      want=$((128 + $(kill -l "$signal")))
      [ "$status" -eq "$want" ] || fail "SIG$signal: status $status, want $want"
      contains "$work/stderr" "before its end: the files restored so far are in \"$work/out\""
      bad=$(grep -cv "$(printf '^\\(progress\t[0-9]*\t.*\\|restored\t.*\\|disk\t.*\\|error\t.*\\)$')" "$work/events")
      [ "$bad" -eq 0 ] || fail "SIG$signal: $bad broken lines"
      [ "$(tail -c 1 "$work/events" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "SIG$signal: the last line is cut"
      restored=$(grep -c '^restored' "$work/events")
      [ "$restored" -gt 0 ] && [ "$restored" -lt 2000 ] || fail "SIG$signal: $restored files restored"
      # Each restored file has its two progress lines (its start and its one block) before it; the
      # last may lack the second, when the stop came with its first.
      grep '^restored' "$work/events" | cut -f2 | head -n -1 | while read -r f; do
        [ "$(grep -cF "$f" "$work/events")" -ge 3 ] || echo "$f"
      done >"$work/lost"
      [ ! -s "$work/lost" ] || fail "SIG$signal: progress lines lost for $(head -3 "$work/lost")"
    done
    ;;
  installed)
    # What an install leaves: verify before and after changes, uninstall past a
    # planted link, no record after it; an install killed halfway says so.
    export ARV_INSTALL_RECORDS="$work/records"
    make_tree "$work/app"
    expect 0 "$arv" pack -q -o "$work/x.arv" --manifest "$work/app"/*
    expect 0 "$arv" extract -q "$work/x.arv" "$work/out"
    expect 0 "$arv" verify "$work/out"
    contains "$work/stderr" "matches its install record"
    [ "$(stat -c %a "$work/records")" = 700 ] || fail "the records folder is not private"
    echo changed >>"$work/out/sub/text.txt"
    rm "$work/out/empty.txt"
    expect 1 "$arv" verify "$work/out"
    contains "$work/stdout" "changed  sub/text.txt"
    contains "$work/stdout" "missing  empty.txt"
    expect 1 "$arv" verify --events "$work/out"
    contains "$work/stdout" "$(printf 'changed\tsub/text.txt')"
    expect 1 "$arv" uninstall --dry-run "$work/out"
    [ -f "$work/out/exact-block.bin" ] || fail "a dry run removed something"
    mkdir "$work/outside"
    cp -a "$work/out/sub/deeper/." "$work/outside/"
    rm -r "$work/out/sub/deeper"
    ln -s "$work/outside" "$work/out/sub/deeper"
    expect 1 "$arv" uninstall "$work/out"
    contains "$work/stdout" "kept     sub/text.txt: it was changed since the install"
    contains "$work/stdout" "kept     sub/deeper/tiny: a symbolic link stands at the folder \"sub/deeper\""
    contains "$work/stdout" "gone     empty.txt"
    contains "$work/stderr" "kept: each is named above"
    [ -f "$work/outside/tiny" ] && [ -f "$work/outside/noise.bin" ] || fail "removed through the planted link"
    [ ! -e "$work/out/exact-block.bin" ] && [ ! -e "$work/out/sub/one-more.bin" ] || fail "unchanged files stayed"
    [ -f "$work/out/sub/text.txt" ] || fail "the changed file was removed"
    expect 2 "$arv" verify "$work/out"
    contains "$work/stderr" "no install record for \"$work/out\""

    # Killed while it writes (its event lines block in a pipe read slowly):
    # the record it wrote first says so, and verify names what is missing.
    mkdir -p "$work/many"
    for i in $(seq 1 2000); do printf 'content of %04d' "$i" >"$work/many/f$i.txt"; done
    expect 0 "$arv" pack -q -o "$work/many.arv" --level none --manifest "$work/many"/*
    mkfifo "$work/pipe"
    "$arv" extract --events "$work/many.arv" "$work/killed" >"$work/pipe" 2>/dev/null </dev/null &
    pid=$!
    python3 - "$work/pipe" "$pid" <<'PY'
import os, signal, sys
pipe, pid = sys.argv[1], int(sys.argv[2])
lines = 0
with open(pipe, "rb", buffering=0) as f:
    while True:
        chunk = f.read(512)
        if not chunk:
            break
        lines += chunk.count(b"\n")
        if lines > 300:
            os.kill(pid, signal.SIGKILL)
            break
PY
    wait "$pid"
    expect 1 "$arv" verify "$work/killed"
    contains "$work/stderr" 'did not complete: its record says "incomplete"'
    contains "$work/stdout" "missing  f999.txt"
    expect 0 "$arv" extract -q "$work/many.arv" "$work/killed"
    expect 0 "$arv" verify "$work/killed"
    ;;
  *) fail "unknown case" ;;
esac
[ "$failures" -eq 0 ] && echo "PASS [$case]"
exit $((failures > 0))
