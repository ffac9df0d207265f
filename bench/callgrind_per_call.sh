#!/bin/sh
# Instructions per iteration of a Google Benchmark, counted by callgrind, so
# that a before/after comparison does not depend on the machine's load.
#
# usage: bench/callgrind_per_call.sh BENCH-BINARY BENCHMARK CALLEE PER TOGGLE...
#   BENCHMARK  the benchmark's name (matched exactly)
#   TOGGLE     callgrind collects only inside functions matching these patterns
#   CALLEE     a function the benchmark calls PER times per iteration; its
#              recorded call count gives the number of iterations
# example:
#   bench/callgrind_per_call.sh build/bench/frame_data_bench BM_ActivateFileWithBitmapCover \
#       'id3::TID3Controller::SetActive' 2 '*BM_ActivateFileWithBitmapCover*'
set -eu
bench=$1; filter=$2; callee=$3; per=$4; shift 4
toggles=""
for t in "$@"; do toggles="$toggles --toggle-collect=$t"; done
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# shellcheck disable=SC2086
valgrind --tool=callgrind --compress-strings=no --callgrind-out-file="$out" $toggles "$bench" \
  --benchmark_filter="^$filter\$" --benchmark_min_time=0.5 > /dev/null 2>&1
calls=$(grep -A1 -E "^cfn=.*$callee" "$out" | grep -E '^calls=' | awk -F'[= ]' '{s+=$2} END {print s}')
total=$(callgrind_annotate "$out" 2>/dev/null | grep -m1 'PROGRAM TOTALS' | awk '{gsub(",","",$1); print $1}')
echo "$filter: $((calls / per)) iterations, $((total * per / calls)) instructions per iteration"
