#!/usr/bin/env bash
# The real windowed installer against `arv extract` on the same product: a
# driver starts `setup` under an Xvfb of its own, presses Alt+F as soon as the
# main window shows (the configuration proposes the target), answers "Setup
# Completed!" and waits for the program to end. It sleeps between these
# steps, woken by the X server's report of each window mapped, so that it
# takes no core from the installer. Each tool runs in turn, one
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
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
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
# Laid out again when the build's setup is newer than the copy the layout holds.
if [ ! -f "$inst/setup.arv" ] || [ "$build/installer/qt/setup" -nt "$inst/setup" ]; then
  echo "== laying out the installer ($inst)"
  rm -rf "$inst"
  "$arv" make-installer "$corpus" "$inst" --app "Bench Product" --title "Bench Setup" --dir "$target" \
    --bk "$bk" >/dev/null
fi

source "$root/scripts/lib/xdrive.sh"
cleanup() {
  [ -z "${xev_pid:-}" ] || kill "$xev_pid" 2>/dev/null || true
  stop_x
}
trap cleanup EXIT
start_xvfb
private_runtime "$work"

results="$work/windowed-results.txt"
: >"$results"
time_of() { /usr/bin/time -f "$1 %e %M" -a -o "$results" "${@:2}"; }

# The driver must not take the cores it times: a driver that asks the X
# server every few milliseconds starts a process each time and takes about
# half of a 2-core machine from the installer. Here it sleeps on xev's report
# of the windows the X server maps, and asks for a window by name only when
# one was mapped.
maps="$work/maps.fifo"
rm -f "$maps" && mkfifo "$maps"
xev -root -event substructure >"$maps" 2>/dev/null &
xev_pid=$!
exec 4<"$maps"
rm -f "$maps"
# The id of the first visible window named like $1 (xdrive's visible_window,
# which also fails when setup has ended), looked for again only once a window
# was mapped.
wait_mapped() {
  local window_id="" line end=$((SECONDS + xdrive_deadline))
  until visible_window "$1"; do
    while :; do
      [ $SECONDS -lt $end ] || xdrive_fail "no window '$1' after ${xdrive_deadline}s"
      read -r -t 5 line <&4 || break  # now and then look anyway
      [[ $line == MapNotify* ]] && break
    done
  done
  echo "$window_id"
}

# Focus and key in one process: the driver's reaction is part of the time.
press_now() { xdotool windowfocus --sync "$1" key --clearmodifiers "$2" 2>/dev/null; }

run_setup() {
  start_command "$work/setup.log" /usr/bin/time -f "setup %e %M" -a -o "$results" "$inst/setup"
  press_now "$(wait_mapped '^Bench Setup$')" alt+f
  press_now "$(wait_mapped '^Setup$')" Return
  # The program ends when the box is answered; wait sleeps until it has.
  set +e
  wait "$setup_pid"
  status=$?
  set -e
  setup_pid=""
  [ "$status" -eq 0 ] || xdrive_fail "setup ended with $status: $(cat "$work/setup.log")"
  while read -r -t 0 <&4; do read -r line <&4; done  # what this run's windows left unread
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
