# Driving the installer's windows under an Xvfb of our own, with xdotool.
# Source it; it defines:
#   start_xvfb            starts Xvfb on a free display and exports DISPLAY
#   start_setup DIR LOG   starts DIR/setup in the background (setup_pid)
#   start_command LOG CMD...  starts any command that shows the installer, in the background (setup_pid)
#   private_runtime WORK  gives the installer a runtime directory of its own, WORK/runtime
#   wait_window REGEX     waits for a visible window with that name, prints its id
#   press ID KEYS...      focuses the window and presses keys
#   answer_install PROGRESS_PNG DONE_PNG  answers the disk prompts and the closing box
#                         of a running install, photographing the first prompt and the box
#   wait_exit             waits for setup to end and sets status
#   stop_x                ends setup and Xvfb (call from an EXIT trap)
xvfb_pid="" setup_pid="" status="" setup_log=""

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

wait_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$setup_pid" 2>/dev/null ||
      xdrive_fail "setup ended while waiting for '$1'${setup_log:+; it said: $(cat "$setup_log" 2>/dev/null)}"
    sleep 0.1
  done
  xdrive_fail "no window '$1'"
}

press() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --clearmodifiers "$@"
}

answer_install() {
  local id shot=0
  while :; do
    id=$(wait_window '^(Information|Setup)$')
    # No window manager here: move each box off the progress window before the picture.
    xdotool windowmove --sync "$id" 340 520 2>/dev/null || true
    sleep 0.5
    if [ "$(xdotool getwindowname "$id")" = Information ]; then
      [ $shot -eq 0 ] && import -window root "$1"
      shot=1
      press "$id" Return
    else
      import -window root "$2"
      press "$id" Return
      break
    fi
  done
}

wait_exit() {
  for _ in $(seq 300); do kill -0 "$setup_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$setup_pid" 2>/dev/null && xdrive_fail "setup still running"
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
