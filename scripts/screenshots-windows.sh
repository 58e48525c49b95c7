#!/bin/sh
# Takes screenshots of the background and progress windows on a private X
# server and writes them to docs/background-window.png and
# docs/progress-window.png.
#
#   scripts/screenshots-windows.sh [BUILD_DIR]     (default: build)
#
# Needs Xvfb and a build of the target ui_demo.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
demo="$build/installer/ui_demo"
display=:97

if [ ! -x "$demo" ]; then
  echo "screenshots-windows.sh: $demo not found; build the target ui_demo first" >&2
  exit 1
fi

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT INT TERM

# Xvfb creates its socket once it is ready for clients.
tries=0
while [ ! -S "/tmp/.X11-unix/X${display#:}" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "screenshots-windows.sh: Xvfb did not start on $display" >&2
    exit 1
  fi
  sleep 0.1
done

mkdir -p "$root/docs"
DISPLAY=$display QT_QPA_PLATFORM=xcb "$demo" --screenshots "$root/docs"
echo "wrote $root/docs/background-window.png and $root/docs/progress-window.png"
