#!/usr/bin/env bash
# Remakes the README's screenshots of setup.exe under Wine and Xvfb: the main
# window in front of the gradient background, the progress window asking for
# disk 2, and the completion box (docs/win32-*.png).
# Uses the programs scripts/win-cross.sh built for the machine's Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/wine.sh
source scripts/lib/xdrive.sh
triple=$(test_triple)
build=build-win/tests-$triple
for p in installer/win32/setup.exe tools/arv/arv.exe; do
  [ -f "$build/$p" ] || { echo "no $build/$p: run scripts/win-cross.sh first" >&2; exit 1; }
done
wine=$(wine_loader "$triple")

work=$(mktemp -d)
trap 'stop_x; stop_wine; rm -rf "$work"' EXIT
start_wine "$work/prefix" "$triple"
# Every Wine program from here on sees this display, where Wine's desktop window then lives.
start_xvfb
target='Z:'${work//\//\\}'\installed'
"$wine" "$build/tools/arv/arv.exe" make-installer examples/demo "$work/installer" \
  --windows "$build/installer/win32/setup.exe" --app "Example Tool 2.0" --title "Example Tool 2.0 Setup" \
  --dir "$target" --max-size 24k --level none >/dev/null
start_command "$work/setup.log" sh -c 'cd "$1" && exec "$2" setup.exe' sh "$work/installer" "$wine"
main=$(wait_window '^Example Tool 2.0 Setup$')
wait_still
import -window root "$root/docs/win32-main-window.png"
press "$main" alt+f
answer_install "$root/docs/win32-install-progress.png" "$root/docs/win32-setup-completed.png"
wait_exit
echo "docs/: win32-main-window.png win32-install-progress.png win32-setup-completed.png"
