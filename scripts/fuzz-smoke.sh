#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a
# short bounded time over its seeds and past crashes (CTest label fuzz-smoke).
# Longer runs: see fuzz/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARV_FUZZ=ON \
  -DARV_BUILD_INSTALLER=OFF -DARV_BUILD_TESTS=OFF -DARV_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_restore fuzz_round_trip fuzz_config fuzz_structured fuzz_seed_writer
cd build-fuzz
ctest --output-on-failure -L fuzz-smoke -j"$(nproc)"
