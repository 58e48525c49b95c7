#!/usr/bin/env bash
# The Linux and the Windows build of arv agree: for the same tree in the same
# time zone they write byte-identical archives, list them alike, and restore
# them to the same bytes and times in every restore mode. The zone has
# daylight saving time and the tree holds files dated in summer and in
# winter, so a stamp read with the wrong offset shows as an hour's difference.
#   cross_platform_check.sh LINUX_ARV WINE_LOADER ARV_EXE
# Run it with WINEPREFIX set to a prefix that is booted already.
set -uo pipefail
linux_arv=$1 wine=$2 arv_exe=$3
export TZ=Europe/Berlin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 checks=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { checks=$((checks + 1)); }

# on linux|windows ARGS...: runs arv of that platform; its output, line ends
# made alike, in $work/stdout and $work/stderr, its status in $status.
on() {
  local platform=$1
  shift
  if [ "$platform" = linux ]; then
    "$linux_arv" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null
  else
    "$wine" "$arv_exe" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null
  fi
  status=$?
  sed -i 's/\r$//' "$work/stdout" "$work/stderr"
}

mtime() { stat -c %Y "$1"; }

tree=$work/tree
mkdir -p "$tree/sub/deeper"
yes "summer text that compresses well" | head -c 50000 >"$tree/summer.txt"
head -c 40000 /dev/urandom >"$tree/sub/winter.bin"
head -c 16384 /dev/urandom >"$tree/sub/deeper/block.bin"
printf 'created in spring, just before the clocks went forward' >"$tree/sub/spring.txt"
printf 'after the clocks went back' >"$tree/autumn.txt"
: >"$tree/sub/empty.txt"
touch -d '2021-07-15 14:30:02' "$tree/summer.txt"
touch -d '2021-01-15 09:10:04' "$tree/sub/winter.bin"
touch -d '1998-08-01 12:00:00' "$tree/sub/deeper/block.bin"
touch -d '2021-03-28 01:59:58' "$tree/sub/spring.txt"
touch -d '2021-10-31 03:00:00' "$tree/autumn.txt"
touch -d '2107-12-31 23:59:58' "$tree/sub/empty.txt"

# Packing: the same bytes from both builds, for every level and in volumes.
for run in "none" "default" "max" "default --max-size 30000"; do
  read -r level extra <<<"$run"
  name=${level}${extra:+-volumes}
  for platform in linux windows; do
    mkdir -p "$work/$platform/$name"
    # shellcheck disable=SC2086 # extra holds two words on purpose
    on $platform pack -q -o "$work/$platform/$name/setup.arv" --title "Cross check" --level "$level" $extra "$tree"
    check
    [ "$status" -eq 0 ] || fail "$platform: pack $run exited $status: $(cat "$work/stderr")"
  done
  check
  diff -r "$work/linux/$name" "$work/windows/$name" >/dev/null ||
    fail "pack $run: the archives differ: $(cd "$work" && cmp linux/$name/setup.arv windows/$name/setup.arv)"
done

# Listing: the same entries, sizes and local times.
archive=$work/linux/default-volumes/setup.arv
for platform in linux windows; do
  on $platform list "$archive"
  check
  [ "$status" -eq 0 ] || fail "$platform: list exited $status: $(cat "$work/stderr")"
  cp "$work/stdout" "$work/list-$platform"
done
check
diff "$work/list-linux" "$work/list-windows" >"$work/list.diff" || fail "the listings differ: $(cat "$work/list.diff")"
check
grep -q '2021-07-15 14:30:02  C:\\tree\\summer.txt' "$work/list-linux" || fail "summer.txt listed as: $(grep summer "$work/list-linux")"
check
grep -q '2021-01-15 09:10:04  C:\\tree\\sub\\winter.bin' "$work/list-linux" || fail "winter.bin listed as: $(grep winter "$work/list-linux")"

# Restoring in every mode over a folder that already holds some of the files:
# summer.txt older than in the archive, winter.bin newer, the rest missing.
seed() {
  mkdir -p "$1/tree/sub"
  printf 'old summer' >"$1/tree/summer.txt"
  touch -d '2020-06-01 10:00:00' "$1/tree/summer.txt"
  printf 'newer winter' >"$1/tree/sub/winter.bin"
  touch -d '2022-02-01 10:00:00' "$1/tree/sub/winter.bin"
}
# Which of summer.txt, winter.bin and spring.txt each mode writes (1) or leaves (0).
declare -A writes=([all]=111 [no-overwrite]=001 [newer]=101 [existing]=110 [existing-newer]=100)
for mode in all no-overwrite newer existing existing-newer; do
  for platform in linux windows; do
    dest=$work/out-$mode-$platform
    seed "$dest"
    on $platform extract "$archive" "$dest" --mode "$mode" --full-path
    check
    [ "$status" -eq 0 ] || fail "$platform: extract --mode $mode exited $status: $(cat "$work/stderr")"
    i=0
    for f in summer.txt sub/winter.bin sub/spring.txt; do
      check
      if [ "${writes[$mode]:$i:1}" = 1 ]; then
        cmp -s "$tree/$f" "$dest/tree/$f" && [ "$(mtime "$tree/$f")" = "$(mtime "$dest/tree/$f")" ] ||
          fail "$platform, --mode $mode: $f is not the archive's (time $(date -d @"$(mtime "$dest/tree/$f" 2>/dev/null || echo 0)" '+%F %T %Z'))"
      elif [ "$f" = sub/spring.txt ]; then
        [ ! -e "$dest/tree/$f" ] || fail "$platform, --mode $mode: $f was written"
      else
        ! cmp -s "$tree/$f" "$dest/tree/$f" || fail "$platform, --mode $mode: $f was overwritten"
      fi
      i=$((i + 1))
    done
  done
  # Both builds leave the same bytes and times behind.
  check
  diff -r "$work/out-$mode-linux" "$work/out-$mode-windows" >/dev/null ||
    fail "--mode $mode: the restored trees differ: $(diff -rq "$work/out-$mode-linux" "$work/out-$mode-windows" | head -3)"
  (cd "$work/out-$mode-linux" && find . -type f | sort) | while read -r f; do
    a=$(mtime "$work/out-$mode-linux/$f") b=$(mtime "$work/out-$mode-windows/$f")
    [ "$a" = "$b" ] || echo "--mode $mode: $f restored at $(date -d @"$a" '+%F %T %Z') on Linux, $(date -d @"$b" '+%F %T %Z') on Windows"
  done >"$work/times"
  check
  [ -s "$work/times" ] && fail "$(cat "$work/times")"
done

# Every file with its stored time, in all its volumes, through the Windows build.
on windows extract "$archive" "$work/all-windows" --full-path
check
[ "$status" -eq 0 ] || fail "windows: extract exited $status: $(cat "$work/stderr")"
(cd "$tree" && find . -type f) | while read -r f; do
  cmp -s "$tree/$f" "$work/all-windows/tree/$f" || echo "windows: $f differs"
  [ "$(mtime "$tree/$f")" = "$(mtime "$work/all-windows/tree/$f")" ] || echo "windows: the time of $f differs"
done >"$work/all"
check
[ -s "$work/all" ] && fail "$(cat "$work/all")"

# Names the two systems treat apart. A case pair: Linux restores both, and
# Windows, where they are one name, the first and fails the second, naming
# both. A path of more than 300 characters lands at its place on both.
names=$work/names
deep=$names
while [ ${#deep} -lt $((${#names} + 300)) ]; do deep=$deep/abcdefghijklmnopqrstuvwxyz0123456789; done
mkdir -p "$deep" "$names/doc"
printf 'capital' >"$names/doc/Index.html"
printf 'small' >"$names/doc/index.html"
printf 'at the bottom' >"$deep/deep.txt"
rel=names${deep#"$names"}/deep.txt
on linux pack -q --manifest -o "$work/names.arv" "$names"
check
[ "$status" -eq 0 ] && grep -qF '"names/doc/Index.html" and "names/doc/index.html" differ only in case' "$work/stderr" ||
  fail "linux: pack of a case pair exited $status without naming both: $(cat "$work/stderr")"
on linux extract "$work/names.arv" "$work/names-linux" --full-path
check
[ "$status" -eq 0 ] && [ "$(cat "$work/names-linux/names/doc/index.html")" = small ] &&
  [ "$(cat "$work/names-linux/$rel")" = 'at the bottom' ] || fail "linux: the case pair or the long path was not restored"
on windows extract "$work/names.arv" "$work/names-windows" --full-path
check
[ "$status" -eq 1 ] && grep -qF 'Index.html", which this restore made under a name that differs only in case' "$work/stderr" ||
  fail "windows: extract of a case pair exited $status: $(cat "$work/stderr")"
check
[ "$(cat "$work/names-windows/names/doc/Index.html")" = capital ] || fail "windows: Index.html was replaced"

# Names Windows cannot restore: Linux packs, lists and tests them; Windows
# lists and tests every entry and names them; only its extract refuses.
mkdir -p "$work/reserved"
printf 'a device' >"$work/reserved/CON"
printf 'a trailing dot' >"$work/reserved/trail."
printf 'plain' >"$work/reserved/plain.txt"
on linux pack -q -o "$work/reserved.arv" "$work/reserved"
for platform in linux windows; do
  for command in list test; do
    on $platform $command "$work/reserved.arv"
    check
    [ "$status" -eq 0 ] || fail "$platform: $command of names Windows refuses exited $status: $(cat "$work/stderr")"
  done
done
on windows list "$work/reserved.arv"
for name in 'C:\reserved\CON' 'C:\reserved\trail.' 'C:\reserved\plain.txt'; do
  check
  grep -qF "$name" "$work/stdout" || fail "windows: list lacks $name: $(cat "$work/stdout")"
done
check
grep -qF '"C:\reserved\CON" cannot be restored on Windows: "CON" names a device' "$work/stderr" &&
  grep -qF '"C:\reserved\trail." cannot be restored on Windows: "trail." ends in a dot' "$work/stderr" ||
  fail "windows: list does not say what it cannot restore: $(cat "$work/stderr")"
on windows extract "$work/reserved.arv" "$work/reserved-out"
check
[ "$status" -eq 2 ] && grep -qF 'Refused archive entry' "$work/stderr" || fail "windows: extract exited $status"

# A tree packed on Windows and restored on Linux: folders 0755, programs
# 0755, other files 0644 (less this umask), never writable by others.
mkdir -p "$work/wintree/bin"
printf 'x' >"$work/wintree/bin/tool.exe"
printf 'x' >"$work/wintree/bin/setup.BAT"
printf 'x' >"$work/wintree/readme.txt"
on windows pack -q --manifest -o "$work/wintree.arv" "$work/wintree"
check
[ "$status" -eq 0 ] || fail "windows: pack exited $status: $(cat "$work/stderr")"
on linux extract "$work/wintree.arv" "$work/wintree-linux" --full-path
check
[ "$status" -eq 0 ] || fail "linux: extract of the Windows tree exited $status: $(cat "$work/stderr")"
mask=$(umask)
for want in "755 wintree" "755 wintree/bin" "755 wintree/bin/tool.exe" "755 wintree/bin/setup.BAT" "644 wintree/readme.txt"; do
  read -r mode path <<<"$want"
  mode=$(printf '%o' $((8#$mode & ~8#$mask)))
  check
  [ "$(stat -c %a "$work/wintree-linux/$path")" = "$mode" ] ||
    fail "linux: $path packed on Windows restored as $(stat -c %a "$work/wintree-linux/$path"), want $mode"
done

echo "cross-platform check: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
