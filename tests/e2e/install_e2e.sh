#!/usr/bin/env bash
# Drives the real setup program under an Xvfb of its own, as a person would:
# type a directory, Alt+F, answer the disk prompt and "Setup Completed!".
# Then the missing-archive and damaged-archive runs, which must end the
# program with a message shown.
#   install_e2e.sh ARV SCENARIO   (SCENARIO: success | missing | damaged)
set -euo pipefail
arv=$1 scenario=$2
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)

work=$(mktemp -d)
xvfb_pid=""
setup_pid=""
cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$work/setup.log" ] && cat "$work/setup.log" >&2; exit 1; }

# A display of our own: the first free number from 90 on.
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display
unset QT_QPA_PLATFORM

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Waits up to 20 s for a window whose name matches $1 and prints its id.
wait_window() {
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$setup_pid" 2>/dev/null || fail "setup ended while waiting for '$1'"
    sleep 0.1
  done
  fail "no window '$1'"
}
press() { xdotool windowfocus --sync "$1" 2>/dev/null || true; xdotool key --clearmodifiers "$2"; }
wait_exit() {
  for _ in $(seq 200); do kill -0 "$setup_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$setup_pid" 2>/dev/null && fail "setup still running"
  set +e; wait "$setup_pid"; status=$?; set -e
  setup_pid=""
}

"$arv" make-installer "$examples/demo" "$work/inst" --app "Example Tool 2.0" --title "Example Tool Setup" \
  --level none --max-size 40k >/dev/null
[ -f "$work/inst/setup.002" ] || fail "expected two volumes"
case $scenario in
  missing) rm "$work/inst/setup.arv" "$work/inst/setup.002" ;;
  damaged) head -c 300 "$work/inst/setup.arv" >"$work/cut" && mv "$work/cut" "$work/inst/setup.arv" ;;
esac

target="$work/installed here"
(cd "$work" && exec "$work/inst/setup") >"$work/setup.log" 2>&1 &
setup_pid=$!
main=$(wait_window '^Example Tool Setup$')
[ -f "$XDG_RUNTIME_DIR/SETUP1.TMP" ] || fail "no temporary configuration copy"
# Focus starts on "&Full Install"; two tabs reach the directory box.
press "$main" Tab
xdotool key --clearmodifiers Tab ctrl+a
xdotool type --delay 5 "$target"
xdotool key --clearmodifiers alt+f

case $scenario in
  success)
    press "$(wait_window '^Information$')" Return
    press "$(wait_window '^Setup$')" Return
    wait_exit
    [ "$status" -eq 0 ] || fail "exit status $status"
    for f in LICENSE.txt README.txt exampletool settings.ini manual.txt; do
      src=$(find "$examples/demo" -name "$f")
      cmp "$src" "$target/$f" || fail "$f differs"
      a=$(stat -c %Y "$src"); b=$(stat -c %Y "$target/$f")
      [ $((a - a % 2)) -eq "$b" ] || fail "$f stamp $b, want $((a - a % 2))"
    done
    ;;
  missing|damaged)
    # The failure display or the component's error box, which waits for OK.
    press "$(wait_window '^(Setup|Error)$')" Return
    wait_exit
    [ "$status" -ne 0 ] || fail "a failed install ended with status 0"
    ;;
esac
[ ! -e "$XDG_RUNTIME_DIR/SETUP1.TMP" ] || fail "temporary configuration copy left behind"
echo "PASS: $scenario"
