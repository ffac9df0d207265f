#!/usr/bin/env bash
# Shows how time and memory grow with the size of a card: for each size it
# generates a card (MP3 and M4A files, ten to one), runs the program once to
# write the database, then times RUNS more runs with /usr/bin/time -v and prints
# the median wall time, the time per file, the peak resident memory and the
# database size. The last line gives the memory each file adds, between the
# smallest and the largest card.
#   bench/scale_bench.sh [FILES ...]      default: 5000 10000 25000 50000 100000
# RUNS (default 3) sets the number of timed runs; PROGRAM names another binary.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(5000 10000 25000 50000 100000)
runs=${RUNS:-3}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSONIVAR_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target sonivar-zazi make-sample-card >/dev/null
program=${PROGRAM:-build-bench/src/sonivar-zazi}
card=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$card" "$log"' EXIT

printf '%8s %10s %12s %12s %12s\n' files "wall s" "us/file" "peak MB" "database MB"
first_files=0 first_peak=0 last_files=0 last_peak=0
for files in "${sizes[@]}"; do
  rm -rf "$card" && mkdir -p "$card"
  m4as=$((files / 11))
  build-bench/bench/make-sample-card "$card" $((files - m4as)) "$m4as"
  "$program" "$card" </dev/null >/dev/null
  walls=() peak=0
  for ((run = 0; run < runs; run++)); do
    /usr/bin/time -v -o "$log" "$program" "$card" </dev/null >/dev/null
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$log")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    walls+=("$wall")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  median=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  database=$(stat -c %s "$card/iTunes/iTunes_Control/iTunes/iTunesDB")
  awk -v f="$files" -v w="$median" -v p="$peak" -v d="$database" \
    'BEGIN {printf "%8d %10.2f %12.1f %12.1f %12.1f\n", f, w, w * 1e6 / f, p / 1024, d / 1048576}'
  if [ "$first_files" = 0 ]; then first_files=$files first_peak=$peak; fi
  last_files=$files last_peak=$peak
done
if [ "$last_files" != "$first_files" ]; then
  awk -v a="$first_files" -v b="$last_files" -v pa="$first_peak" -v pb="$last_peak" \
    'BEGIN {printf "peak memory grows by %.0f bytes a file from %d to %d files\n", (pb - pa) * 1024 / (b - a), a, b}'
fi
