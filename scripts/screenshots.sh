#!/usr/bin/env bash
# Remakes the README's screenshots of the installer under Xvfb: the main window
# in front of the gradient background, the progress window asking for disk 2,
# and the completion box. Also remakes the two window screenshots of ui_demo.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake --build build --target arv setup ui_demo >/dev/null
scripts/screenshots-windows.sh

work=$(mktemp -d)
source scripts/lib/xdrive.sh
trap 'stop_x; rm -rf "$work"' EXIT
build/tools/arv/arv make-installer examples/demo "$work/installer" --app "Example Tool 2.0" \
  --title "Example Tool 2.0 Setup" --dir /opt/example-tool --max-size 24k --level none >/dev/null
start_xvfb
private_runtime "$work"
start_setup "$work/installer" "$work/setup.log"
main=$(wait_window '^Example Tool 2.0 Setup$')
wait_still
import -window root "$root/docs/main-window.png"
# Install into the scratch folder, not the proposed /opt.
press "$main" Tab Tab ctrl+a
xdotool type --delay 5 "$work/installed"
xdotool key --clearmodifiers alt+f
answer_install "$root/docs/install-progress.png" "$root/docs/setup-completed.png"
wait_exit
echo "docs/: main-window.png install-progress.png setup-completed.png background-window.png progress-window.png"
