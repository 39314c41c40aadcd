#!/bin/bash
# Configures and builds the program, its tests and benchmarks into ./build (or $NADRIX_BUILD_DIR); with target
# names as arguments, only those.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NADRIX_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
