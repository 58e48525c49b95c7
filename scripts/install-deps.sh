#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Quiet and idempotent: packages already present are left alone.
#   scripts/install-deps.sh            the Linux build
#   scripts/install-deps.sh --windows  the Windows cross build and the Wine that runs its tests
#   scripts/install-deps.sh --coverage gcovr, for the coverage report of scripts/test.sh --coverage
#   scripts/install-deps.sh --debootstrap  what makes and enters a fresh Debian for win-cross.sh --fresh
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

if [ "${1:-}" = "--windows" ]; then
  source scripts/lib/wine.sh
  # CLI11's headers and GoogleTest's sources are shared with the Linux build;
  # dpkg-dev unpacks libdeflate's source package; setup.exe's tests drive it
  # on an Xvfb of their own.
  # The cross-platform check compares with arv built for Linux, which needs the
  # native compiler and libraries: a fresh machine has none of them. The
  # command-line tests make their damaged and hand-made archives with python3.
  packages=(
    cmake ninja-build pkg-config binutils dpkg-dev make
    g++-mingw-w64-i686-posix libz-mingw-w64-dev libcli11-dev googletest libxxhash-dev
    xvfb xauth xdotool imagemagick python3
    g++ zlib1g-dev libdeflate-dev
  )
  # 32-bit Wine runs only where the kernel runs 32-bit programs; elsewhere the
  # tests run as 64-bit Windows programs under 64-bit Wine. The probe is
  # assembled with binutils, so they come first.
  install_missing "${packages[@]}"
  if can_run_32bit; then
    dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
    packages=(wine32:i386)
  else
    packages=(g++-mingw-w64-x86-64-posix wine64)
  fi
elif [ "${1:-}" = "--coverage" ]; then
  packages=(gcovr)
elif [ "${1:-}" = "--debootstrap" ]; then
  packages=(debootstrap util-linux git)
else
  packages=(
    build-essential cmake ninja-build pkg-config
    zlib1g-dev libdeflate-dev libcli11-dev libxxhash-dev
    qt6-base-dev qt6-qpa-plugins libgl-dev libxkbcommon-x11-0
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core fonts-liberation2
    libx11-dev libxtst-dev
    clang libclang-rt-14-dev
    zip unzip tar time python3 tzdata pigz zstd
    patchelf binutils help2man debootstrap util-linux
  )
fi

install_missing "${packages[@]}"
