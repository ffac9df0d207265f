#!/usr/bin/env bash
# Builds the program, its tests and benchmarks, and runs all tests.
# Usage: scripts/test.sh [BUILD-DIR] [extra cmake options...]
# The tests are built with debug information (RelWithDebInfo) unless the options
# name another build type; a plain cmake build is a Release build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
for option in "$@"; do
  case "$option" in -DCMAKE_BUILD_TYPE=*) build_type=() ;; esac
done
cmake -S . -B "$build" -DSONIVAR_BUILD_BENCH=ON "${build_type[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
