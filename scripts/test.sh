#!/usr/bin/env bash
# Builds everything from scratch (the build folder is removed first, so no
# option cached by an earlier configuration survives) and runs every test suite.
#   scripts/test.sh            the normal build (build/)
#   scripts/test.sh --sanitize the same suites built with ASan and UBSan (build-sanitize/)
#   scripts/test.sh --thread   the restore suites (decoding ahead) and the writer's with ThreadSanitizer (build-tsan/)
#   scripts/test.sh --coverage every suite but the end-to-end ones, built for coverage
#                              (build-coverage/); the report of the restore, pack,
#                              config and installer core layers goes to out/coverage/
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
  targets=(--target restore_tests decode_ahead_ring_tests restore_truncation_tests restore_write_failure_tests
           manifest_restore_tests pack_tests)
  tests=(-L 'decode-ahead|pack')
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
elif [ "${1:-}" = "--coverage" ]; then
  # -O1 keeps the suites' run time near the normal build's while the counts
  # still follow the source lines; the end-to-end tests add nothing to these
  # layers that the presenter's and the restore suites do not reach.
  scripts/install-deps.sh --coverage
  dir=build-coverage
  flags=(-DARV_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g"
         -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_C_FLAGS=--coverage -DCMAKE_EXE_LINKER_FLAGS=--coverage)
  tests=(-LE e2e)
fi
rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
status=0
(cd "$dir" && ctest --output-on-failure -j"$(nproc)" --timeout 600 "${tests[@]}") || status=$?
if [ "$dir" = build-coverage ]; then
  # The installer's core is named by its files while it shares a folder with the Qt front end.
  report() {
    gcovr --root . --object-directory "$dir" -j"$(nproc)" \
      --filter 'restore/' --filter 'pack/' --filter 'config/' --filter 'installer/core/' \
      --exclude-directories "$dir/CMakeFiles" --exclude-unreachable-branches --exclude-throw-branches "$@"
  }
  rm -rf out/coverage
  mkdir -p out/coverage
  report --html-details out/coverage/index.html --txt out/coverage/lines.txt --print-summary
  report --branches --txt out/coverage/branches.txt
  echo "Coverage: out/coverage/index.html, lines.txt and branches.txt"
fi
exit $status
