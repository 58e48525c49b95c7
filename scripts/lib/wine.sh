# Windows programs on this machine: which Wine can run them, and one private
# Wine prefix per run. Source it; it defines:
#   can_run_32bit        true when the kernel runs 32-bit x86 programs, which
#                        32-bit Wine is (some virtual machines switch that off)
#   test_triple          the mingw-w64 target whose programs Wine runs here:
#                        i686-w64-mingw32, else x86_64-w64-mingw32
#   wine_loader TRIPLE   the Wine loader for that target's programs
#   start_wine DIR TRIPLE  a fresh prefix in DIR for that target's programs, whole on disk (so
#                        it can be copied), with a wineserver that stays up until stop_wine
#                        (call from an EXIT trap)
#   serve_wine LOADER [SECONDS]  starts WINEPREFIX's persistent wineserver and Wine's services
#                        under it, with their output sent nowhere; false when that boot takes
#                        longer than SECONDS

can_run_32bit() {
  local dir rc=0
  dir=$(mktemp -d)
  # Exits with status 0 through the 32-bit system-call gate; no 32-bit C library needed.
  printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' >"$dir/probe.s"
  if as --32 -o "$dir/probe.o" "$dir/probe.s" 2>/dev/null && ld -m elf_i386 -o "$dir/probe" "$dir/probe.o" 2>/dev/null; then
    "$dir/probe" 2>/dev/null || rc=1
  else
    rc=1
  fi
  rm -rf "$dir"
  return $rc
}

test_triple() {
  if can_run_32bit; then echo i686-w64-mingw32; else echo x86_64-w64-mingw32; fi
}

wine_loader() {
  case "$1" in
    i686-*) echo /usr/lib/wine/wine ;;
    *) echo /usr/lib/wine/wine64 ;;
  esac
}

start_wine() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # The prefix is made once, and its server is let end: only then is the
  # registry on disk (a running server writes it every half minute or so), and
  # tests copy the prefix as it stands on disk.
  "$(wine_loader "$2")" wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  [ -s "$WINEPREFIX/system.reg" ] || { echo "Wine left no registry in $WINEPREFIX" >&2; return 1; }
  serve_wine "$(wine_loader "$2")"
}

# A persistent server spares every later program the start of a new one, and
# Wine's services are started under it here, away from any test's output:
# started by a test's first program, they would hold its output open, and the
# test runner would wait on it for ever.
serve_wine() {
  /usr/lib/wine/wineserver -p
  timeout "${2:-600}" "$1" wineboot >/dev/null 2>&1
}

stop_wine() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  # Bounded: a test that has passed is not held by a server slow to go.
  timeout 30 /usr/lib/wine/wineserver -w 2>/dev/null || true
}
