#!/usr/bin/env bash
# Builds everything from scratch (the build folder is removed first, so no
# option cached by an earlier configuration survives) and runs every test suite.
#   scripts/test.sh            the normal build (build/)
#   scripts/test.sh --sanitize the same suites built with ASan and UBSan (build-sanitize/)
#   scripts/test.sh --thread   the restore suites (decoding ahead) and the writer's with ThreadSanitizer (build-tsan/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=build flags=() targets=() tests=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags=(-DARV_SANITIZE=ON -DARV_BUILD_BENCH=OFF)
elif [ "${1:-}" = "--thread" ]; then
  # The restore suites (decoding ahead) and the writer's (compressing on
  # several threads) run more than one thread; each report fails its test.
  dir=build-tsan
  flags=(-DARV_SANITIZE_THREAD=ON -DARV_BUILD_BENCH=OFF -DARV_BUILD_INSTALLER=OFF)
  targets=(--target restore_tests restore_truncation_tests restore_write_failure_tests manifest_restore_tests pack_tests)
  tests=(-L 'decode-ahead|pack')
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
fi
rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
cd "$dir"
ctest --output-on-failure -j"$(nproc)" --timeout 600 "${tests[@]}"
