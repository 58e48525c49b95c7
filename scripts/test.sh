#!/usr/bin/env bash
# Builds everything from scratch (the build folder is removed first, so no
# option cached by an earlier configuration survives) and runs every test suite.
#   scripts/test.sh            the normal build (build/)
#   scripts/test.sh --sanitize the same suites built with ASan and UBSan (build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=build flags=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags=(-DARV_SANITIZE=ON -DARV_BUILD_BENCH=OFF)
fi
rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
ctest --output-on-failure -j"$(nproc)" --timeout 600
