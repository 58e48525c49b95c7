#!/usr/bin/env bash
# Takes screenshots of the background and progress windows on a private X
# server and writes them to docs/background-window.png and
# docs/progress-window.png.
#
#   scripts/screenshots-windows.sh [BUILD_DIR]     (default: build)
#
# Needs Xvfb and a build of the target ui_demo.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
demo="$build/installer/ui_demo"

if [ ! -x "$demo" ]; then
  echo "screenshots-windows.sh: $demo not found; build the target ui_demo first" >&2
  exit 1
fi

# A display of our own, whichever number is free.
source "$root/scripts/lib/xdrive.sh"
trap stop_x EXIT
start_xvfb

mkdir -p "$root/docs"
QT_QPA_PLATFORM=xcb "$demo" --screenshots "$root/docs"
echo "wrote $root/docs/background-window.png and $root/docs/progress-window.png"
