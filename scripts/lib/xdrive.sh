# Driving the installer's windows under an Xvfb of our own, with xdotool.
# Source it; it defines:
#   start_xvfb            starts Xvfb on a free display and exports DISPLAY
#   start_setup DIR LOG   starts DIR/setup in the background (setup_pid)
#   start_command LOG CMD...  starts any command that shows the installer, in the background (setup_pid)
#   private_runtime WORK  gives the installer a runtime directory of its own, WORK/runtime
#   wait_for DESCRIPTION COMMAND...  polls until COMMAND succeeds, failing at the deadline
#   wait_window REGEX     waits for a visible window with that name, prints its id
#   wait_gone ID          waits until that window is no longer visible
#   wait_still            waits until two pictures of the screen in a row are alike
#   press ID KEYS...      focuses the window and presses keys
#   answer ID KEYS...     presses keys in a box until it has gone (a key that
#                         reaches the box before it takes keys is pressed again)
#   answer_install PROGRESS_PNG DONE_PNG  answers the disk prompts and the closing box
#                         of a running install, photographing the first prompt and the box
#   wait_exit             waits for setup to end and sets status
#   stop_x                ends setup and Xvfb (call from an EXIT trap)
# Every wait is for a condition, polled until a deadline in seconds that a
# loaded machine does not reach (the tests' own timeouts are longer).
xvfb_pid="" setup_pid="" status="" setup_log=""
xdrive_deadline=${XDRIVE_DEADLINE:-60}
# How often a wait looks again: a benchmark that times the whole run asks for less.
xdrive_poll=${XDRIVE_POLL:-0.1}

xdrive_fail() { echo "FAIL: $*" >&2; exit 1; }

start_xvfb() {
  # Xvfb picks a free display itself and names it on the descriptor once it
  # accepts connections, so nothing races its start.
  local fifo n=""
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 30 n <"$fifo" || true
  rm -f "$fifo"
  [ -n "$n" ] || xdrive_fail "Xvfb did not start"
  export DISPLAY=":$n"
  unset QT_QPA_PLATFORM
}

start_setup() {
  setup_log=$2
  (cd "$1" && exec ./setup) >"$2" 2>&1 &
  setup_pid=$!
}

start_command() {
  local log=$1
  setup_log=$log
  shift
  "$@" >"$log" 2>&1 &
  setup_pid=$!
}

private_runtime() {
  export XDG_RUNTIME_DIR=$1/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

wait_for() {
  local what=$1 end=$((SECONDS + xdrive_deadline))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || xdrive_fail "no $what after ${xdrive_deadline}s"
    sleep "$xdrive_poll"
  done
}

# The id of the first visible window named like $1; fails when setup has ended.
visible_window() {
  window_id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
  [ -n "$window_id" ] && return 0
  [ -z "$setup_pid" ] || kill -0 "$setup_pid" 2>/dev/null ||
    xdrive_fail "setup ended while waiting for '$1'${setup_log:+; it said: $(cat "$setup_log" 2>/dev/null)}"
  return 1
}

wait_window() {
  local window_id=""
  wait_for "window '$1'" visible_window "$1"
  echo "$window_id"
}

window_gone() { ! xdotool search --onlyvisible --name '' 2>/dev/null | grep -qx "$1"; }

wait_gone() { wait_for "end of window $1" window_gone "$1"; }

# True when the screen looks as it did at the last call.
screen_still() {
  local now
  now=$(import -window root rgb:- 2>/dev/null | md5sum)
  [ "$now" = "${xdrive_screen:-}" ] && return 0
  xdrive_screen=$now
  return 1
}

wait_still() {
  xdrive_screen=""
  wait_for "still screen" screen_still
}

press() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --clearmodifiers "$@"
}

answer() {
  local id=$1 end=$((SECONDS + xdrive_deadline)) again
  shift
  while :; do
    press "$id" "$@"
    again=$((SECONDS + 5))
    while [ $SECONDS -lt $again ]; do
      window_gone "$id" && return 0
      sleep "$xdrive_poll"
    done
    [ $SECONDS -lt $end ] || xdrive_fail "window $id stayed after $* for ${xdrive_deadline}s"
  done
}

answer_install() {
  local id shot=0
  while :; do
    id=$(wait_window '^(Information|Setup)$')
    # No window manager here: move each box off the progress window before the picture.
    xdotool windowmove --sync "$id" 340 520 2>/dev/null || true
    if [ "$(xdotool getwindowname "$id")" = Information ]; then
      [ $shot -eq 0 ] && wait_still && import -window root "$1"
      shot=1
      answer "$id" Return
    else
      wait_still
      import -window root "$2"
      answer "$id" Return
      break
    fi
  done
}

setup_ended() { ! kill -0 "$setup_pid" 2>/dev/null; }

wait_exit() {
  wait_for "end of setup" setup_ended
  set +e
  wait "$setup_pid"
  status=$?
  set -e
  setup_pid=""
}

stop_x() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
