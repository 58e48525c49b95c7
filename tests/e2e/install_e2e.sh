#!/usr/bin/env bash
# Drives the real setup program under an Xvfb of its own, as a person would:
# type a directory, Alt+F, answer the disk prompt and "Setup Completed!".
#   success  a plain archive (no manifest): every file lands in the directory by its name
#   tree     a product with its manifest: the tree comes back exactly
#   space    a directory on a filesystem too small: the main window comes back
#   missing, damaged   the program ends with a message shown
#   untitled a configuration without a title: the window's title stays blank, not the program's name
#   lifecycle  the demo product installed, then checked, changed and removed with arv verify and uninstall
#   install_e2e.sh ARV SCENARIO
set -euo pipefail
arv=$1 scenario=$2
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)

source "$here/../../scripts/lib/xdrive.sh"
source "$here/../support/product_tree.sh"
work=$(mktemp -d)
trap 'stop_x; umount "$work/small" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { [ -f "$work/setup.log" ] && cat "$work/setup.log" >&2; xdrive_fail "$*"; }
umask 022

title="Example Tool Setup"
if [ "$scenario" = tree ] || [ "$scenario" = space ]; then
  make_product "$work/app"
  # Packed in Tokyo, installed in New York: the times stay what they were, to the nanosecond.
  TZ=Asia/Tokyo "$arv" make-installer "$work/app" "$work/inst" --app "Café Tool" --title "Café Tool Setup" \
    --level none --max-size 40k >/dev/null 2>&1
  export TZ=America/New_York
  title="Café Tool Setup"
elif [ "$scenario" = lifecycle ]; then
  "$arv" make-installer "$examples/demo" "$work/inst" --app "Example Tool 2.0" --title "$title" \
    --level none --max-size 40k >/dev/null 2>&1
  # The install's record, where the test can see it and nobody else's is touched.
  export ARV_INSTALL_RECORDS="$work/records"
else
  [ "$scenario" = untitled ] && title=""
  "$arv" make-installer "$examples/demo" "$work/inst" --app "Example Tool 2.0" --title "$title" \
    --level none --max-size 40k --no-manifest >/dev/null
fi
[ -f "$work/inst/setup.002" ] && [ ! -f "$work/inst/setup.003" ] || fail "expected two volumes"
case $scenario in
  missing) rm "$work/inst/setup.arv" "$work/inst/setup.002" ;;
  damaged) head -c 300 "$work/inst/setup.arv" >"$work/cut" && mv "$work/cut" "$work/inst/setup.arv" ;;
  space)
    mkdir "$work/small"
    mount -t tmpfs -o size=64k tmpfs "$work/small" 2>/dev/null || { echo "SKIP: cannot mount a small filesystem"; exit 0; }
    ;;
esac

start_xvfb
private_runtime "$work"

# Types dir into the directory box of the main window and presses Alt+F.
install_into() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  # A click in the box (it spans 72..249 by 120..141 in the window) gives it
  # the focus whichever control had it.
  xdotool mousemove --window "$1" 150 130 click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$2"
  xdotool key --clearmodifiers alt+f
}

target="$work/installed here"
# Each run makes a copy of the configuration of its own.
copies() { find "$XDG_RUNTIME_DIR" -name 'SETUP1-??????.TMP' | wc -l; }
start_setup "$work/inst" "$work/setup.log"
if [ "$scenario" = untitled ]; then
  main=$(wait_window '^ $')
  [ "$(xdotool getwindowname "$main")" = " " ] || fail "title '$(xdotool getwindowname "$main")'"
  answer "$main" alt+x
  wait_exit
  [ "$status" -eq 2 ] || fail "exit status $status, want 2 (left before installing)"
  [ "$(copies)" -eq 0 ] || fail "temporary configuration copy left behind"
  echo "PASS: $scenario"
  exit 0
fi
main=$(wait_window "^$title\$")
[ "$(copies)" -eq 1 ] || fail "no temporary configuration copy of this run's own"
if [ "$scenario" = space ]; then
  install_into "$main" "$work/small/product"
  # Told how much is needed and free; then the main window again, nothing written.
  answer "$(wait_window '^Setup$')" Return
  main=$(wait_window "^$title\$")
  [ -z "$(ls -A "$work/small")" ] || fail "something was written on the small filesystem"
  scenario=tree
fi
[ "$scenario" = uncreatable ] && printf 'not a folder' >"$work/a-file" && target="$work/a-file/product"
install_into "$main" "$target"

case $scenario in
  tree)
    answer "$(wait_window '^Information$')" Return
    answer "$(wait_window '^Setup$')" Return
    wait_exit
    [ "$status" -eq 0 ] || fail "exit status $status"
    same_product "$work/app" "$target"
    ;;
  lifecycle)
    answer "$(wait_window '^Information$')" Return
    answer "$(wait_window '^Setup$')" Return
    wait_exit
    [ "$status" -eq 0 ] || fail "exit status $status"
    # arv COMMAND... must end with status WANT; its output in $work/out and $work/err.
    expect_arv() {
      local want=$1 got=0
      shift
      "$arv" "$@" >"$work/out" 2>"$work/err" || got=$?
      [ "$got" -eq "$want" ] || fail "arv $* ended with status $got, want $want: $(cat "$work/out" "$work/err")"
    }
    has() { grep -qF -- "$2" "$work/$1" || fail "expected '$2' in $(cat "$work/$1")"; }
    expect_arv 0 verify "$target"
    echo changed >>"$target/README.txt"
    rm "$target/LICENSE.txt"
    expect_arv 1 verify "$target"
    has out "changed  README.txt"
    has out "missing  LICENSE.txt"
    # A link planted at a folder's name, to a folder outside holding what the install placed there.
    mkdir "$work/outside"
    mv "$target/docs/manual.txt" "$work/outside/"
    rmdir "$target/docs"
    ln -s "$work/outside" "$target/docs"
    expect_arv 1 uninstall "$target"
    has out "kept     README.txt: it was changed since the install"
    has out "kept     docs/manual.txt: a symbolic link stands at the folder \"docs\""
    [ -f "$work/outside/manual.txt" ] || fail "removed through the planted link"
    [ "$(ls -A "$target" | tr '\n' ' ')" = "README.txt docs " ] || fail "left in the folder: $(ls -A "$target")"
    [ -L "$target/docs" ] || fail "the planted link was touched"
    expect_arv 2 verify "$target"
    has err "no install record for"
    ;;
  success)
    answer "$(wait_window '^Information$')" Return
    answer "$(wait_window '^Setup$')" Return
    wait_exit
    [ "$status" -eq 0 ] || fail "exit status $status"
    for f in LICENSE.txt README.txt exampletool settings.ini manual.txt; do
      src=$(find "$examples/demo" -name "$f")
      cmp "$src" "$target/$f" || fail "$f differs"
      a=$(stat -c %Y "$src"); b=$(stat -c %Y "$target/$f")
      [ $((a - a % 2)) -eq "$b" ] || fail "$f stamp $b, want $((a - a % 2))"
    done
    ;;
  uncreatable)
    # A directory nobody can make (a file stands where a folder of its path
    # belongs; root could make any other): the error box, status 1, never the
    # completion box, and nothing written.
    answer "$(wait_window '^Error$')" Return
    wait_exit
    [ "$status" -eq 1 ] || fail "exit status $status, want 1"
    [ ! -e "$work/a-file/product" ] || fail "something was written"
    ! grep -q "Setup Completed" "$work/setup.log" || fail "completion reported"
    ;;
  missing|damaged)
    # The failure display or the component's error box, which waits for OK.
    answer "$(wait_window '^(Setup|Error)$')" Return
    wait_exit
    [ "$status" -ne 0 ] || fail "a failed install ended with status 0"
    ;;
esac
[ "$(copies)" -eq 0 ] || fail "temporary configuration copy left behind"
echo "PASS: $2"
