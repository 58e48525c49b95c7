#!/usr/bin/env bash
# The installer as a customer gets it, on a machine without Qt: the folder
# that arv make-installer lays out and the single file product-setup.run, both
# run with the system's Qt, ICU and libdeflate hidden (without_qt.sh), under an
# Xvfb of the test's own, driven with xdotool.
#   bundle_e2e.sh ARV make DIR       lays out DIR/inst, DIR/inst-system and DIR/product-setup.run
#   bundle_e2e.sh ARV SCENARIO DIR   folder | run-success | run-exit | run-failure | run-signal | no-display |
#                                    run-target
set -euo pipefail
arv=$1 scenario=$2 bundle=$3
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)

if [ "$scenario" = make ]; then
  rm -rf "$bundle"
  mkdir -p "$bundle"
  # Packed in Tokyo; the runs install in New York (below), and the times stay to the nanosecond.
  TZ=Asia/Tokyo "$arv" make-installer "$examples/demo" "$bundle/inst" --app "Example Tool 2.0" \
    --title "Example Tool Setup" --single-file "$bundle/product-setup.run"
  "$arv" make-installer "$examples/demo" "$bundle/inst-system" --app "Example Tool 2.0" \
    --title "Example Tool Setup" --system-libraries
  exit 0
fi
[ -n "${ARV_WITHOUT_QT:-}" ] || exec "$here/without_qt.sh" "$bundle/inst" "$0" "$@"

source "$here/../../scripts/lib/xdrive.sh"
export TZ=America/New_York
work=$(mktemp -d)
trap 'stop_x; rm -rf "$work"' EXIT
fail() { [ -f "$work/setup.log" ] && cat "$work/setup.log" >&2; xdrive_fail "$*"; }
contains() { grep -qF -- "$2" "$1" || fail "expected '$2' in $(cat "$1")"; }
private_runtime "$work"
target="$work/installed here"
run="$bundle/product-setup.run"

# Runs a command that must end at once with status WANT, its output in LOG.
expect_end() {
  local want=$1 log=$2 got=0
  shift 2
  "$@" >"$log" 2>&1 || got=$?
  [ "$got" -eq "$want" ] || fail "$* ended with status $got, want $want: $(cat "$log")"
}

unpacked() { find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'arv-setup-*'; }
expect_cleaned() { [ -z "$(unpacked)" ] || fail "temporary folder left behind: $(unpacked)"; }

# Types the target directory into the main window and presses Alt+F.
full_install() {
  local main
  main=$(wait_window '^Example Tool Setup$')
  press "$main" Tab
  xdotool key --clearmodifiers Tab ctrl+a
  xdotool type --delay 5 "$1"
  xdotool key --clearmodifiers alt+f
}

expect_installed() {
  # The product's tree as packed, folders included.
  for f in LICENSE.txt README.txt bin/exampletool data/settings.ini docs/manual.txt; do
    cmp "$examples/demo/$f" "$target/$f" || fail "$f differs"
    [ "$(stat -c %.9Y "$examples/demo/$f")" = "$(stat -c %.9Y "$target/$f")" ] ||
      fail "$f: modified $(stat -c %.9Y "$target/$f"), packed $(stat -c %.9Y "$examples/demo/$f")"
  done
}

# While the window is up: one private folder, 0700, with setup and its
# libraries, and no copy of the product archive.
expect_private_folder() {
  local dir
  dir=$(unpacked)
  [ "$(echo "$dir" | wc -l)" -eq 1 ] && [ -d "$dir" ] || fail "expected one temporary folder, found '$dir'"
  [ "$(stat -c %a "$dir")" = 700 ] || fail "$dir has mode $(stat -c %a "$dir")"
  [ -x "$dir/setup" ] && [ -f "$dir/lib/libQt6Widgets.so.6" ] || fail "$dir lacks setup or its libraries"
  [ ! -e "$dir/setup.arv" ] || fail "the product archive was copied out of the file"
}

case $scenario in
  folder)
    # The folder made for machines with Qt cannot start here, and says why on the terminal.
    expect_end 127 "$work/system.log" "$bundle/inst-system/setup"
    contains "$work/system.log" "libQt6"
    contains "$work/system.log" "cannot open shared object file"
    start_xvfb
    start_command "$work/setup.log" "$bundle/inst/setup"
    full_install "$target"
    answer "$(wait_window '^Setup$')" Return
    wait_exit
    [ "$status" -eq 0 ] || fail "exit status $status"
    expect_installed
    ;;
  run-success)
    start_xvfb
    start_command "$work/setup.log" "$run"
    wait_window '^Example Tool Setup$' >/dev/null
    expect_private_folder
    full_install "$target"
    answer "$(wait_window '^Setup$')" Return
    wait_exit
    [ "$status" -eq 0 ] || fail "exit status $status"
    expect_installed
    expect_cleaned
    ;;
  run-exit)
    start_xvfb
    start_command "$work/setup.log" "$run"
    answer "$(wait_window '^Example Tool Setup$')" alt+x
    wait_exit
    [ "$status" -eq 2 ] || fail "exit status $status, want 2 (left before installing)"
    [ ! -e "$target" ] || fail "something was installed"
    expect_cleaned
    ;;
  run-failure)
    # A folder standing where a file goes: the component's error box, then status 1.
    mkdir -p "$target/LICENSE.txt"
    start_xvfb
    start_command "$work/setup.log" "$run"
    full_install "$target"
    answer "$(wait_window '^Error$')" Return
    wait_exit
    [ "$status" -eq 1 ] || fail "exit status $status"
    expect_cleaned
    ;;
  run-signal)
    start_xvfb
    start_command "$work/setup.log" "$run"
    wait_window '^Example Tool Setup$' >/dev/null
    child=$(pgrep -P "$setup_pid")
    [ -n "$child" ] || fail "setup is not the runner's child"
    kill -TERM "$setup_pid"
    wait_exit
    [ "$status" -eq 143 ] || fail "exit status $status, want 143 (SIGTERM)"
    ! kill -0 "$child" 2>/dev/null || fail "setup outlived the runner"
    expect_cleaned
    ;;
  no-display)
    expect_end 2 "$work/run.log" env -u DISPLAY -u QT_QPA_PLATFORM "$run"
    contains "$work/run.log" "no display (DISPLAY is not set)"
    contains "$work/run.log" "--extract DIR"
    expect_cleaned
    # A display nobody serves: a number with neither a socket nor a lock.
    none=9999
    while [ -e "/tmp/.X11-unix/X$none" ] || [ -e "/tmp/.X$none-lock" ]; do none=$((none - 1)); done
    expect_end 2 "$work/setup.log" env -u QT_QPA_PLATFORM DISPLAY=:$none "$bundle/inst/setup"
    contains "$work/setup.log" "cannot open its window: no X display could be opened (DISPLAY=:$none)"
    ;;
  run-target)
    # No display and no Qt: installed, verified and removed with the single file alone.
    export ARV_INSTALL_RECORDS="$work/records"
    expect_end 0 "$work/run.log" env -u DISPLAY -u QT_QPA_PLATFORM "$run" --target "$target"
    [ ! -s "$work/run.log" ] || fail "not quiet without a terminal: $(cat "$work/run.log")"
    expect_installed
    expect_cleaned
    expect_end 0 "$work/run.log" env -u DISPLAY "$run" --verify "$target"
    contains "$work/run.log" "matches its install record"
    rm "$target/data/settings.ini"
    expect_end 1 "$work/run.log" env -u DISPLAY "$run" --verify "$target"
    contains "$work/run.log" "missing  data/settings.ini"
    expect_end 1 "$work/run.log" env -u DISPLAY "$run" --verify "$target" --events
    contains "$work/run.log" "$(printf 'missing\tdata/settings.ini')"
    expect_end 0 "$work/run.log" env -u DISPLAY "$run" --uninstall "$target" --dry-run
    contains "$work/run.log" "would remove"
    [ -f "$target/README.txt" ] || fail "a dry run removed something"
    expect_end 2 "$work/run.log" env -u DISPLAY "$run" --target "$target" --dry-run
    contains "$work/run.log" "Usage:"
    expect_end 0 "$work/run.log" env -u DISPLAY "$run" --uninstall "$target"
    contains "$work/run.log" "gone     data/settings.ini"
    [ ! -e "$target" ] || fail "left after the uninstall: $(find "$target")"
    expect_end 2 "$work/run.log" env -u DISPLAY "$run" --verify "$target"
    contains "$work/run.log" "no install record for"
    ;;
  *) fail "unknown scenario $scenario" ;;
esac
echo "PASS: $scenario"
