#!/usr/bin/env bash
# The real windowed installer against `arv extract` on the same product: a
# driver starts `setup` under an Xvfb of its own, presses Alt+F as soon as the
# main window shows (the configuration proposes the target), answers "Setup
# Completed!" and waits for the program to end. Each tool runs in turn, one
# further on each run, into a fresh folder removed outside the timing; it
# prints the median wall time and peak RSS of each whole process (start to
# exit, from /usr/bin/time) and each one's speed as a multiple of arv's.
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
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "windowed.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
arv="$build/tools/arv/arv"
[ -x "$arv" ] && [ -x "$build/installer/qt/setup" ] ||
  { echo "windowed.sh: build arv and setup first ($build)" >&2; exit 1; }
for tool in Xvfb xdotool python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "windowed.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

corpus="$work/corpus-$size_mib" inst="$work/windowed-$size_mib-$bk" target="$work/windowed-target"
mkdir -p "$work"
[ -d "$corpus" ] || python3 "$here/make_corpus.py" --size-mib "$size_mib" "$corpus"
if [ ! -f "$inst/setup.arv" ]; then
  echo "== laying out the installer ($inst)"
  rm -rf "$inst"
  "$arv" make-installer "$corpus" "$inst" --app "Bench Product" --title "Bench Setup" --dir "$target" \
    --bk "$bk" >/dev/null
fi

source "$root/scripts/lib/xdrive.sh"
XDRIVE_POLL=0.01 xdrive_poll=0.01
trap 'stop_x' EXIT
start_xvfb
private_runtime "$work"

results="$work/windowed-results.txt"
: >"$results"
time_of() { /usr/bin/time -f "$1 %e %M" -a -o "$results" "${@:2}"; }

run_setup() {
  start_command "$work/setup.log" /usr/bin/time -f "setup %e %M" -a -o "$results" "$inst/setup"
  press "$(wait_window '^Bench Setup$')" alt+f
  answer "$(wait_window '^Setup$')" Return
  wait_exit
  [ "$status" -eq 0 ] || xdrive_fail "setup ended with $status: $(cat "$work/setup.log")"
}

tools=(arv setup)
for ((run = 0; run < runs; run++)); do
  for ((k = 0; k < ${#tools[@]}; k++)); do
    tool=${tools[$(((run + k) % ${#tools[@]}))]}
    rm -rf "$target"
    sync
    case $tool in
      arv) time_of arv "$arv" extract -q "$inst/setup.arv" "$target" </dev/null ;;
      setup) run_setup ;;
    esac
  done
done
rm -rf "$target"

echo "== $runs runs, ${size_mib} MiB corpus, background $bk, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/medians.py" "$results" arv
