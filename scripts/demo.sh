#!/usr/bin/env bash
# Builds arv and the installer in Release (build-release/), lays out a demo
# installer from examples/demo and starts it.
# With a display the installer opens there; without one it runs headless under
# Xvfb, is clicked through, and leaves screenshots in out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-release
if [ ! -x "$build/installer/setup" ]; then
  echo "The first run installs the build dependencies and builds arv and setup: about five minutes on 2 cores."
fi
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DARV_BUILD_TESTS=OFF -DARV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target arv setup

out=$root/out/demo
rm -rf "$out"
mkdir -p "$out"
"$build"/tools/arv/arv make-installer examples/demo "$out/installer" \
  --app "Example Tool 2.0" --title "Example Tool 2.0 Setup" --dir "$out/installed" --max-size 24k --level none
"$build"/tools/arv/arv list "$out/installer/setup.arv"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Starting the installer on $DISPLAY; it proposes $out/installed."
  exec "$out/installer/setup"
fi

cat <<MSG

No display here. To click through the installer yourself, run on a desktop:
    $out/installer/setup
Now running it headless under Xvfb instead: Alt+F, OK at each disk prompt, OK at "Setup Completed!".
MSG
source scripts/lib/xdrive.sh
trap stop_x EXIT
start_xvfb
private_runtime "$out"
start_setup "$out/installer" "$out/setup.log"
main=$(wait_window '^Example Tool 2.0 Setup$')
wait_still
import -window root "$out/screenshot-main-window.png"
press "$main" alt+f
disks=0
while :; do
  id=$(wait_window '^(Information|Setup)$')
  name=$(xdotool getwindowname "$id")
  if [ "$name" = Information ]; then
    disks=$((disks + 1))
    [ $disks -eq 1 ] && wait_still && import -window root "$out/screenshot-disk-prompt.png"
    answer "$id" Return
  else
    wait_still
    import -window root "$out/screenshot-completed.png"
    answer "$id" Return
    break
  fi
done
wait_exit
echo "The installer ended with status $status after asking for $disks more disk(s)."
echo "Installed files:"
ls -lR "$out/installed"
# The manifest keeps the tree: examples/demo/docs/a.txt installs as installed/docs/a.txt.
if diff -r examples/demo "$out/installed" >/dev/null; then
  echo "Every file of examples/demo arrived."
else
  echo "These differ from examples/demo:"
  diff -rq examples/demo "$out/installed" || true
fi
echo "Screenshots: $out/screenshot-*.png"
