#!/usr/bin/env bash
# The engine, arv and the installer setup.exe for Windows: cross-built with
# mingw-w64 (posix threads), the suites that mean something on Windows and
# setup.exe's own tests (on an Xvfb each starts) run under Wine, then the
# cross-platform check against the Linux build.
#
#   scripts/win-cross.sh          install, build, test (build-win/)
#   scripts/win-cross.sh --fresh  the same, run as root with CI=true on a fresh minimal Debian of this
#                                 machine's release (debootstrap, in build-win-fresh/) holding nothing
#                                 but the committed tree (HEAD): proof that the script works on its
#                                 first run on a new machine. The system stays there to be looked
#                                 at until the next run.
#
# arv.exe and setup.exe are always built for 32-bit Windows (build-win/i686-w64-mingw32/).
# The tests run under 32-bit Wine where this machine runs 32-bit programs;
# where it does not (a kernel without 32-bit support), the same sources are
# built for 64-bit Windows and run under 64-bit Wine instead.
#
# Nothing is downloaded but Debian packages: GoogleTest is built from the
# sources Debian ships in /usr/src/googletest, libdeflate from Debian's source
# package, CLI11 is header-only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-win
source scripts/lib/wine.sh

if [ "${1:-}" = --fresh ]; then
  scripts/install-deps.sh --debootstrap
  source scripts/lib/fresh_debian.sh
  chroot=$root/build-win-fresh/chroot
  fresh_debian "$chroot"
  echo "Copying the committed tree ($(git rev-parse --short HEAD)) into $chroot/root/arv"
  [ -z "$(git status --porcelain --untracked-files=no)" ] || echo "(uncommitted changes are not part of it)"
  mkdir "$chroot/root/arv"
  git archive HEAD | tar -x -C "$chroot/root/arv"
  in_fresh_debian "$chroot" CI=true <<<'cd /root/arv && scripts/win-cross.sh'
  exit 0
fi

scripts/install-deps.sh --windows
mkdir -p "$out"

# A deb-src line for every deb line, so that apt-get source can fetch.
ensure_deb_src() {
  [ -n "$(apt-cache showsrc libdeflate 2>/dev/null)" ] && return 0
  local list=/etc/apt/sources.list.d/arv-deb-src.sources
  echo "Adding deb-src entries (${list%.sources}.*) for libdeflate's source package" >&2
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] && [ "$f" != "$list" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /(^|\n)Types:[^\n]*deb( |\n|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done
  } >"$list"
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/arv-deb-src.list || true
  fi
  apt-get update -qq >&2
}

# The unpacked source of Debian's libdeflate, fetched once.
libdeflate_source() {
  local dir=$out/src
  if ! compgen -G "$dir/libdeflate-*/libdeflate.h" >/dev/null; then
    ensure_deb_src
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq libdeflate >/dev/null 2>&1)
  fi
  echo "$dir"/libdeflate-*/
}

# libdeflate and CLI11's headers for one target, in build-win/deps-TRIPLE;
# GoogleTest too when asked for (tests).
build_deps() {
  local triple=$1 deps=$out/deps-$1 want=${2:-}
  [ -f "$deps/.done$want" ] && return 0
  rm -rf "$deps" && mkdir -p "$deps/include" "$deps/lib/pkgconfig" "$deps/share/cmake"

  local src work=$out/work-$triple
  src=$(libdeflate_source)
  rm -rf "$work" && mkdir -p "$work" && cp -r "$src" "$work/libdeflate"
  make -s -C "$work/libdeflate" CC="$triple-gcc-posix" AR="$triple-ar" DISABLE_SHARED=1 libdeflatestatic.lib
  cp "$work/libdeflate/libdeflatestatic.lib" "$deps/lib/libdeflate.a"
  cp "$work/libdeflate/libdeflate.h" "$deps/include/"
  sed -e "s|@PREFIX@|$deps|" -e "s|@LIBDIR@|$deps/lib|" -e "s|@INCDIR@|$deps/include|" \
      -e "s|@VERSION@|$(sed -n 's/#define LIBDEFLATE_VERSION_STRING.*"\(.*\)"/\1/p' "$src/libdeflate.h")|" \
      "$src/libdeflate.pc.in" >"$deps/lib/pkgconfig/libdeflate.pc"

  if [ -n "$want" ]; then
    cmake -S /usr/src/googletest -B "$work/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DARV_MINGW_TRIPLE="$triple" \
          -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
    cmake --build "$work/googletest" >/dev/null
    cmake --install "$work/googletest" >/dev/null
  fi

  cp -r /usr/include/CLI "$deps/include/"
  cp -r /usr/share/cmake/CLI11 "$deps/share/cmake/"
  rm -rf "$work"
  touch "$deps/.done" "$deps/.done$want"
}

# build_project DIR TRIPLE TARGETS CMAKE-ARGS...: configures and builds the
# project for one target in build-win/DIR: the programs alone ("arv setup"),
# or everything with the tests ("all").
build_project() {
  local dir=$out/$1 triple=$2 targets=$3
  shift 3
  build_deps "$triple" "$([ "$targets" = all ] && echo -tests)"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DARV_MINGW_TRIPLE="$triple" -DARV_WIN_DEPS="$out/deps-$triple" \
        -DARV_BUILD_INSTALLER=ON -DARV_BUILD_BENCH=OFF "$@" >/dev/null
  # shellcheck disable=SC2086  # the targets are words
  cmake --build "$dir" -j"$(nproc)" --target $targets
}

# check_program EXE: a PE32 program that imports nothing but Windows' own DLLs.
check_program() {
  local exe=$1 imports dll
  objdump -f "$exe" | grep -q 'file format pei-i386' || { echo "$exe is not a PE32 program" >&2; exit 1; }
  imports=$(objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u | tr '\n' ' ')
  echo "$(basename "$exe"): $(stat -c %s "$exe") bytes, PE32, imports: $imports"
  for dll in $imports; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | user32.dll | gdi32.dll | comctl32.dll) ;;
      *) echo "$exe imports $dll: it should need nothing but what Windows itself has" >&2; exit 1 ;;
    esac
  done
}

# Each heading says how long the run has taken so far.
heading() { echo "== $* [${SECONDS}s]"; }

tests=$(test_triple)
heading "arv.exe and setup.exe for 32-bit Windows (i686-w64-mingw32)"
build_project i686-w64-mingw32 i686-w64-mingw32 "arv setup" -DARV_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
              -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s
check_program "$out/i686-w64-mingw32/tools/arv/arv.exe"
check_program "$out/i686-w64-mingw32/installer/win32/setup.exe"

if [ "$tests" = i686-w64-mingw32 ]; then
  heading "The suites under 32-bit Wine"
else
  heading "The suites under 64-bit Wine (this machine runs no 32-bit programs, so no 32-bit Wine: the same sources built as x86_64-w64-mingw32)"
fi
loader=$(wine_loader "$tests")
build_project "tests-$tests" "$tests" all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARV_BUILD_TESTS=ON \
              -DCMAKE_CROSSCOMPILING_EMULATOR="$loader"
trap stop_wine EXIT
start_wine "$out/wineprefix" "$tests"
heading "Built; running them"
(cd "$out/tests-$tests" && ctest --output-on-failure -j"$(nproc)" --timeout 900)

heading "Linux and Windows builds agree"
# The Linux arv of the normal build when there is one; otherwise arv alone,
# built in a folder of this script's (no Qt, no suites: a fresh machine has
# only what the lines above installed).
linux_arv=$root/build/tools/arv/arv
if [ ! -x "$linux_arv" ]; then
  cmake -S "$root" -B "$out/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARV_BUILD_INSTALLER=OFF \
        -DARV_BUILD_TESTS=OFF -DARV_BUILD_BENCH=OFF >/dev/null
  cmake --build "$out/linux" -j"$(nproc)" --target arv
  linux_arv=$out/linux/tools/arv/arv
fi
tests/windows/cross_platform_check.sh "$linux_arv" "$loader" "$out/tests-$tests/tools/arv/arv.exe"
heading "Done"
