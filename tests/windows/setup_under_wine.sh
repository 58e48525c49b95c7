#!/usr/bin/env bash
# Drives setup.exe under Wine, on an Xvfb of its own, as a person would:
# Alt+F, the disk prompt, the closing box; then looks at what was installed.
# The installer folder is laid out by arv make-installer --windows.
#   install     two volumes, the second asked for and given: the tree, its bytes and stamps come back, status 0
#   cancel      the disk prompt answered Cancel: told so, status 1, the second volume's files absent
#   damaged     the first volume cut short: an error box, then status 1 without "Setup Completed!"
#   background  the gradient behind the main window: (0,0,255) at the top, (0,0,128) at the bottom;
#               then E&xit Install, status 2
#   dpi         at 144 dpi: the progress window shows the 48 x 47 picture drawn for that density, pixel
#               for pixel (not the 32 x 31 one, nor a stretched one)
#   progress-cancel  a 400 MB install stopped by the progress window's Cancel: told so, status 1, the cut
#               file not under its name
#   controls    read_controls.exe (READ_CONTROLS) reads back the main window's and, at the disk prompt,
#               the progress window's controls: compared with the table the Qt suite checks too
#               (tests/support/setup_windows.controls)
#   room        a target on a filesystem too small: the free-space box, then Alt+X typed at whatever has
#               the keyboard focus leaves (the main window has it back), status 2
#   setup_under_wine.sh WINE SETUP_EXE ARV_RUN SCENARIO [READ_CONTROLS]
# Run it with WINEPREFIX set to a prefix that is booted already.
set -euo pipefail
wine=$1 setup_exe=$2 arv=$3 scenario=$4 read_controls=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)

# Wine itself is booted before setup.exe starts (below), so the waits are for
# setup's windows alone; a loaded machine still needs some room.
XDRIVE_DEADLINE=${XDRIVE_DEADLINE:-90}
source "$here/../../scripts/lib/xdrive.sh"
source "$here/../../scripts/lib/wine.sh"
work=$(mktemp -d)
trap 'stop_x; rm -rf "$work"' EXIT
fail() { [ -f "$work/setup.log" ] && cat "$work/setup.log" >&2; xdrive_fail "$*"; }
# Waits for a box with that title and presses keys in it.
answer() {
  local id
  id=$(wait_window "$1")
  shift
  press "$id" "$@"
}

# The Windows name of a path on this machine: Wine shows the root as drive Z.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

app=$work/app inst=$work/inst target="$work/installed here"
cp -r "$examples/demo" "$app"
if [ "$scenario" = room ]; then
  mkdir -p "$work/small"
  if ! mount -t tmpfs -o size=16k tmpfs "$work/small" 2>/dev/null; then
    echo "SKIP: cannot mount a small filesystem here"
    exit 0
  fi
  trap 'umount "$work/small" 2>/dev/null || true; rm -rf "$work"' EXIT
  target=$work/small/app
fi
# Even seconds, which the archive's stamps hold exactly, a winter's and a summer's.
t=1578830400
while read -r f; do touch -d "@$t" "$f"; t=$((t + 86400 * 61)); done < <(find "$app" -type f | sort)
volumes=(--max-size 40k)
if [ "$scenario" = progress-cancel ]; then
  # Large enough that the install is still running when Cancel is pressed, in one volume.
  head -c 400M /dev/urandom >"$app/big.bin"
  volumes=()
fi
"$arv" make-installer "$app" "$inst" --windows "$setup_exe" --app "Example Tool 2.0" \
  --title "Example Tool Setup" --dir "$(windows_path "$target")" --level none "${volumes[@]}" >/dev/null
if [ "$scenario" != progress-cancel ]; then
  for f in setup.exe SETUPMN.ARV setup.arv setup.002; do [ -f "$inst/$f" ] || fail "no $f in the installer folder"; done
  [ ! -e "$inst/setup.003" ] || fail "expected two volumes"
fi
if [ "$scenario" = damaged ]; then
  head -c 300 "$inst/setup.arv" >"$work/cut" && mv "$work/cut" "$inst/setup.arv"
fi

# A prefix, and so a wineserver, of its own, where setup.exe is the first
# program: Wine's desktop window lives on the X display of the program that
# made it, and each test has a display of its own.
# The suites that run under Wine beside this test make and remove their
# folders in the shared prefix's temporary folder while it is copied: what
# vanishes there on the way is nothing the copy needs. Anything else that
# cannot be copied fails the test.
if ! cp -a "$WINEPREFIX" "$work/prefix" 2>"$work/copy.err"; then
  if grep -v '/drive_c/users/[^/]*/Temp/' "$work/copy.err" | grep -q .; then
    fail "cannot copy the Wine prefix: $(cat "$work/copy.err")"
  fi
fi
export WINEPREFIX=$work/prefix
trap 'stop_x; stop_wine; umount "$work/small" 2>/dev/null || true; rm -rf "$work"' EXIT
start_xvfb
if [ "$scenario" = dpi ]; then
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
fi
# Wine's own windows (a debugger, a crash box) would wait for nobody.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# Wine's start in the copy (its server, services, devices and desktop) is done
# first and on its own: now and then it hangs before any program runs. That is
# Wine's, not setup's, so a hung boot is ended and tried once more; after it,
# the wait for setup's window measures setup alone.
if ! serve_wine "$wine" 120; then
  echo "Wine's boot in the copied prefix did not end in 120 s; Wine's processes then:" >&2
  ps -eo pid,etime,args | grep -i 'wine\|\.exe' | grep -v grep >&2 || true
  stop_wine
  serve_wine "$wine" 120 || fail "Wine did not boot in the copied prefix, twice"
fi
start_command "$work/setup.log" sh -c 'cd "$1" && exec "$2" setup.exe' sh "$inst" "$wine"

main=$(wait_window '^Example Tool Setup$')
case $scenario in
  background)
    # Read the screen until the background has been painted (it comes up with the main window).
    pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/^0,0: *(\([0-9,]*\)).*/\1/p'; }
    for _ in $(seq 50); do
      top=$(pixel 0 0) bottom=$(pixel 0 767)
      [ "$top" = 0,0,255 ] && [ "$bottom" = 0,0,128 ] && break
      sleep 0.1
    done
    [ "$top" = 0,0,255 ] || fail "top left pixel ($top), want (0,0,255)"
    [ "$bottom" = 0,0,128 ] || fail "bottom left pixel ($bottom), want (0,0,128)"
    press "$main" alt+x
    wait_exit
    [ "$status" -eq 2 ] || fail "leaving with E&xit Install: status $status, want 2"
    ;;
  install)
    press "$main" alt+f
    answer '^Information$' Return  # the next volume is there already
    answer '^Setup$' Return        # "Setup Completed!"
    wait_exit
    [ "$status" -eq 0 ] || fail "a complete install ended with status $status"
    while read -r f; do
      cmp "$app/$f" "$target/$f" || fail "$f differs"
      a=$(stat -c %Y "$app/$f") b=$(stat -c %Y "$target/$f")
      [ "$a" -eq "$b" ] || fail "$f stamp $b, want $a"
    done < <(cd "$app" && find . -type f)
    ;;
  cancel)
    press "$main" alt+f
    answer '^Information$' Escape
    answer '^Setup$' Return  # told that the installation was cancelled
    wait_exit
    [ "$status" -eq 1 ] || fail "a cancelled install ended with status $status"
    # The second volume's part of the product is missing, whatever stands of the first.
    (cd "$app" && find . -type f) | while read -r f; do cmp -s "$app/$f" "$target/$f" || echo "$f"; done >"$work/short"
    [ -s "$work/short" ] || fail "every file was installed although cancelled"
    ;;
  damaged)
    press "$main" alt+f
    answer '^(Setup|Error)$' Return
    # One box and the end: a "Setup Completed!" box would keep the program waiting.
    wait_exit
    [ "$status" -eq 1 ] || fail "a damaged archive ended with status $status"
    ;;
  dpi)
    press "$main" alt+f
    prompt=$(wait_window '^Information$')  # the progress window stands beside the disk prompt
    progress=$(wait_window '^Example Tool Setup$')
    eval "$(xdotool getwindowgeometry --shell "$progress")"
    # The picture stands 24 pixels from the window's corner at this density.
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "120x120+$X+$Y" +repage "$work/corner.png"
    found=$(compare -metric AE -subimage-search "$work/corner.png" "$here/../../installer/resources/progress-144.bmp" \
              null: 2>&1 || true)
    [ "${found%% *}" = 0 ] || fail "the 48 x 47 picture is not in the progress window at 144 dpi: $found"
    press "$prompt" Escape
    answer '^Setup$' Return
    ;;
  progress-cancel)
    press "$main" alt+f
    # The progress window, once the main window is gone for good.
    progress=
    for _ in $(seq 100); do
      progress=$(xdotool search --onlyvisible --name '^Example Tool Setup$' 2>/dev/null | grep -vx "$main" | head -1 || true)
      [ -n "$progress" ] && break
      sleep 0.1
    done
    [ -n "$progress" ] || fail "no progress window"
    press "$progress" space  # Cancel has the focus
    answer '^Setup$' Return  # told that the installation was cancelled
    wait_exit
    [ "$status" -eq 1 ] || fail "an install cancelled in the progress window ended with status $status"
    [ ! -e "$target/big.bin" ] || fail "big.bin stands under its name although the install was cancelled"
    ;;
  controls)
    # same_controls CLASS: the window's controls read back, line by line against the patterns of the
    # table both front ends share, its lines for that window given in read_controls.exe's columns.
    same_controls() {
      "$wine" "$read_controls" "$1" 2>/dev/null | sed 's/\r$//' >"$work/$1.read"
      awk -F'|' -v OFS='|' -v form="$1" '$1 == form && $2 == "window" { print "window", $3, $4 }
        $1 == form && $2 != "window" { print $3, $5, $6, $7, $8 }' "$here/../support/setup_windows.controls" >"$work/$1.want"
      [ "$(wc -l <"$work/$1.read")" -eq "$(wc -l <"$work/$1.want")" ] ||
        fail "$1 has $(wc -l <"$work/$1.read") lines, want $(wc -l <"$work/$1.want"): $(cat "$work/$1.read")"
      paste -d '\n' "$work/$1.read" "$work/$1.want" | while IFS= read -r got && IFS= read -r want; do
        # shellcheck disable=SC2053 # the table's lines are patterns
        [[ $got == $want ]] || echo "$1: read '$got', want '$want'"
      done >"$work/$1.diff"
      [ -s "$work/$1.diff" ] && fail "$(cat "$work/$1.diff")"
      return 0
    }
    same_controls TForm1
    press "$main" alt+f
    prompt=$(wait_window '^Information$')
    same_controls TForm3
    press "$prompt" Escape
    answer '^Setup$' Return
    wait_exit
    ;;
  room)
    press "$main" alt+f
    answer '^(Setup|Warning)$' Return  # not enough free space
    for _ in $(seq 100); do
      [ -z "$(xdotool search --onlyvisible --name '^(Setup|Warning)$' 2>/dev/null)" ] && break
      sleep 0.1
    done
    # Typed at the focus, wherever it is: only the main window's focus makes it E&xit Install.
    xdotool key --clearmodifiers alt+x
    wait_exit
    [ "$status" -eq 2 ] || fail "leaving after the free-space box: status $status, want 2"
    [ ! -e "$target" ] || fail "something was written to the small filesystem"
    ;;
  *) fail "unknown scenario $scenario" ;;
esac
echo "PASS: $scenario"
