#!/bin/bash
# Configures and builds into ./build (or $NADRIX_BUILD_DIR). Without arguments: the program, its tests and
# benchmarks. With target names as arguments: only those; a build folder configured here for the first time
# then leaves the tests and benchmarks out, so that building the program needs no test framework.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NADRIX_BUILD_DIR:-$top/build}
options=()
targets=()
if [ $# -eq 0 ]; then
    options=(-DNADRIX_BUILD_TESTS=ON -DNADRIX_BUILD_BENCH=ON)
elif ! [ -f "$build/CMakeCache.txt" ]; then
    options=(-DNADRIX_BUILD_TESTS=OFF -DNADRIX_BUILD_BENCH=OFF)
fi
for target in "$@"; do targets+=(--target "$target"); done
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
