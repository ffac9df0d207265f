#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60)
# on a copy of its committed corpus. Fails on any finding.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(mp3_file m4a_file kept_rows tag_body database_build database_reader)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSONIVAR_BUILD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  cp -r "fuzz/corpus/$target" "$work/$target"
  echo "-- $target: ${seconds}s"
  if ! build-fuzz/fuzz/${target}_fuzz "$work/$target" -max_total_time="$seconds" -rss_limit_mb=512 \
      -malloc_limit_mb=64 -timeout=2 -print_final_stats=1 -artifact_prefix="$work/" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "finding in $target (artifacts above are in the log)"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::peak_rss_mb' "$work/$target.log" | tr '\n' ' '
  echo
done
