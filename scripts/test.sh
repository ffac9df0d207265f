#!/usr/bin/env bash
# Builds the program, its tests and benchmarks, and runs all tests.
# Usage: scripts/test.sh [BUILD-DIR] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
cmake -S . -B "$build" -DSONIVAR_BUILD_BENCH=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
