#!/usr/bin/env bash
# The real windowed installer against `arv extract` on the same product: a
# driver (bench/window_driver) starts `setup` under an Xvfb of its own,
# presses Alt+F as soon as the main window maps (the configuration proposes
# the target), answers "Setup Completed!" and waits for the program to end.
# It sleeps between these steps, woken by the X server's report of each
# window mapped, so that it takes no core from the installer. Each tool runs
# in turn, one further on each run, into a fresh folder removed outside the
# timing; it prints the median wall time and peak RSS of each whole process
# (start to exit, timed by the driver to the millisecond) and each one's
# speed as a multiple of arv's.
#
#   bench/windowed.sh [--small] [--runs N] [--work DIR] [--build DIR] [--bk Grad|none]
#
# The corpus is bench/run.sh's (256 MiB; --small: 32 MiB), made once under --work.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
size_mib=256 runs=5 work=/tmp/arv-bench build="$root/build" bk=Grad
while (($#)); do
  case $1 in
    --small) size_mib=32 ;;
    --runs) runs=$2; shift ;;
    --work) work=$2; shift ;;
    --build) build=$2; shift ;;
    --bk) bk=$2; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "windowed.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
arv="$build/tools/arv/arv" driver="$build/bench/window_driver"
[ -x "$arv" ] && [ -x "$build/installer/qt/setup" ] && [ -x "$driver" ] ||
  { echo "windowed.sh: build arv, setup and bench/window_driver first ($build)" >&2; exit 1; }
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "windowed.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

corpus="$work/corpus-$size_mib" inst="$work/windowed-$size_mib-$bk" target="$work/windowed-target"
mkdir -p "$work"
[ -d "$corpus" ] || python3 "$here/make_corpus.py" --size-mib "$size_mib" "$corpus"
# Laid out again when the build's setup is newer than the copy the layout holds.
if [ ! -f "$inst/setup.arv" ] || [ "$build/installer/qt/setup" -nt "$inst/setup" ]; then
  echo "== laying out the installer ($inst)"
  rm -rf "$inst"
  "$arv" make-installer "$corpus" "$inst" --app "Bench Product" --title "Bench Setup" --dir "$target" \
    --bk "$bk" >/dev/null
fi

source "$root/scripts/lib/xdrive.sh"
trap stop_x EXIT
start_xvfb
private_runtime "$work"

results="$work/windowed-results.txt"
: >"$results"

# The driver (bench/window_driver) holds one X connection, sleeps until the
# server reports a window mapped or setup ends, and presses each window's keys
# through XTest the moment the window maps: no process per look or per key,
# and no core taken from the installer while it works. It times both programs
# the same way, to the millisecond.
run_setup() {
  "$driver" --deadline "$xdrive_deadline" --time setup "$results" \
    --answer "Bench Setup" alt+f --answer setup Return -- "$inst/setup" >"$work/setup.log" 2>&1 ||
    xdrive_fail "setup ended with $?: $(cat "$work/setup.log")"
}

tools=(arv setup)
for ((run = 0; run < runs; run++)); do
  for ((k = 0; k < ${#tools[@]}; k++)); do
    tool=${tools[$(((run + k) % ${#tools[@]}))]}
    rm -rf "$target"
    sync
    case $tool in
      arv) "$driver" --time arv "$results" -- "$arv" extract -q "$inst/setup.arv" "$target" </dev/null ;;
      setup) run_setup ;;
    esac
  done
done
rm -rf "$target"

echo "== $runs runs, ${size_mib} MiB corpus, background $bk, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/medians.py" "$results" arv
