#!/usr/bin/env bash
# Drives the real setup program under an Xvfb of its own, as a person would:
# type a directory, Alt+F, answer the disk prompt and "Setup Completed!".
# Then the missing-archive and damaged-archive runs, which must end the
# program with a message shown, and a configuration without a title, whose
# window must show no title at all (not the program's name).
#   install_e2e.sh ARV SCENARIO   (SCENARIO: success | missing | damaged | untitled)
set -euo pipefail
arv=$1 scenario=$2
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)

source "$here/../../scripts/lib/xdrive.sh"
work=$(mktemp -d)
trap 'stop_x; rm -rf "$work"' EXIT
fail() { [ -f "$work/setup.log" ] && cat "$work/setup.log" >&2; xdrive_fail "$*"; }

start_xvfb
private_runtime "$work"

title="Example Tool Setup"
[ "$scenario" = untitled ] && title=""
"$arv" make-installer "$examples/demo" "$work/inst" --app "Example Tool 2.0" --title "$title" \
  --level none --max-size 40k >/dev/null
[ -f "$work/inst/setup.002" ] || fail "expected two volumes"
case $scenario in
  missing) rm "$work/inst/setup.arv" "$work/inst/setup.002" ;;
  damaged) head -c 300 "$work/inst/setup.arv" >"$work/cut" && mv "$work/cut" "$work/inst/setup.arv" ;;
esac

target="$work/installed here"
copies() { find "$XDG_RUNTIME_DIR" -name 'SETUP1-??????.TMP' | wc -l; }
start_setup "$work/inst" "$work/setup.log"
if [ "$scenario" = untitled ]; then
  main=$(wait_window '^ $')
  [ "$(xdotool getwindowname "$main")" = " " ] || fail "title '$(xdotool getwindowname "$main")'"
  press "$main" alt+x
  wait_exit
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ "$(copies)" -eq 0 ] || fail "temporary configuration copy left behind"
  echo "PASS: $scenario"
  exit 0
fi
main=$(wait_window '^Example Tool Setup$')
[ "$(copies)" -eq 1 ] || fail "no temporary configuration copy of this run's own"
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
[ "$(copies)" -eq 0 ] || fail "temporary configuration copy left behind"
echo "PASS: $scenario"
