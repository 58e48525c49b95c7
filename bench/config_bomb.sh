#!/usr/bin/env bash
# Peak memory of loading a configuration bomb: a SETUPMN.ARV of about 1 MiB
# whose text inflates to 1 GiB. Inflating stops with "Error" once the text
# passes 1 MiB, so neither program should hold more than a few MiB beyond
# what it holds for an ordinary configuration. Measured with /usr/bin/time -v:
#   - arv config --show, on the bomb and on an ordinary configuration;
#   - setup itself, under an Xvfb of its own: it loads the configuration when
#     its main window is first shown, shows the failure, and is then closed
#     (Return on the failure box, Alt+X on the main window).
#
#   bench/config_bomb.sh [--build DIR] [--work DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build"
work=/tmp/arv-config-bomb
while (($#)); do
  case "$1" in
    --build) build=$2; shift ;;
    --work) work=$2; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "config_bomb.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
arv="$build/tools/arv/arv"
setup="$build/installer/setup"
[ -x "$arv" ] && [ -x "$setup" ] || { echo "config_bomb.sh: build arv and setup first (in $build)" >&2; exit 1; }
for tool in python3 /usr/bin/time Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "config_bomb.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
results="$work/results.tsv"
: >"$results"

# The bomb: an ordinary start, then 1 GiB of one letter, deflated at level 9
# in 1 MiB pieces so that making it needs little memory itself.
python3 - "$work/bomb.ARV" <<'PY'
import sys, zlib
c = zlib.compressobj(9)
with open(sys.argv[1], "wb") as f:
    f.write(c.compress(b"[Setup]\r\nApp=Bomb\r\nTitle=Bomb Setup\r\n;"))
    piece = b"a" * (1 << 20)
    for _ in range(1024):
        f.write(c.compress(piece))
    f.write(c.flush())
PY
"$arv" config -o "$work/ordinary.ARV" --app "Example Tool 2.0" --title "Example Setup" --dir /opt/example --bk none

# name, configuration, then the command: one row of results.
measure() {
  local name=$1 config=$2; shift 2
  set +e
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt"
  local rc=$?
  set -e
  row "$name" "$config" "$rc"
}

row() {
  local rss secs
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$rss" "$secs" >>"$results"
}

for config in ordinary bomb; do
  measure "arv config --show" "$config" "$arv" config --show "$work/$config.ARV"
done
echo "arv config --show bomb.ARV said: $(cat "$work/stderr.txt")"

source "$root/scripts/lib/xdrive.sh"
trap stop_x EXIT
start_xvfb
private_runtime "$work"
for config in ordinary bomb; do
  folder="$work/setup-$config"
  mkdir -p "$folder"
  cp "$setup" "$folder/setup"
  cp "$work/$config.ARV" "$folder/SETUPMN.ARV"
  (cd "$folder" && exec /usr/bin/time -v -o "$work/time.txt" ./setup) >"$work/setup.log" 2>&1 &
  setup_pid=$!
  if [ "$config" = bomb ]; then
    press "$(wait_window '^Setup$')" Return
    main=$(wait_window '^Title\*$')
  else
    main=$(wait_window '^Example Setup$')
  fi
  press "$main" alt+x
  wait_exit
  row "setup (load, then Exit)" "$config" "$status"
  left=$(find "$XDG_RUNTIME_DIR" -name 'SETUP1-*' | wc -l)
  [ "$left" -eq 0 ] || echo "config_bomb.sh: setup left $left temporary copies" >&2
done

printf '\nbomb.ARV: %s bytes, inflating to 1 GiB\n\n' "$(stat -c %s "$work/bomb.ARV")"
echo "| program | configuration | exit status | peak RSS MiB | wall time |"
echo "|---|---|---:|---:|---:|"
awk -F'\t' '{ printf "| %s | %s | %s | %.1f | %s |\n", $1, $2, $3, $4 / 1024, $5 }' "$results"
