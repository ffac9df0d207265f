#!/usr/bin/env bash
# The cost of --read-m4a: on a generated card of .m4a files (half with the movie
# before the audio, half after it) counts the opens and read requests per file
# with strace, and times the run with the option against the default run (which
# opens no .m4a file) with farm-bench.
# Then the peak memory of a run on a card of one file with a 60 MB movie, and on
# a card of files whose sizes and counts claim far more than they hold.
#   bench/m4a_bench.sh [FILES]
# Default: 500 files. RUNS (default 7) sets the number of timed pairs.
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-500}
runs=${RUNS:-7}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSONIVAR_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target sonivar-zazi make-m4a-card >/dev/null
program=$PWD/${PROGRAM:-build-bench/src/sonivar-zazi}
card=$(mktemp -d)
trap 'rm -rf "$card"' EXIT
build-bench/bench/make-m4a-card "$card" "$files"
echo "card: $files M4A files, $(du -sh "$card" | cut -f1)"
"$program" --read-m4a "$card" </dev/null >/dev/null

if command -v strace >/dev/null; then
  log=$(mktemp)
  strace -o "$log" -e trace=openat,read,pread64,close "$program" --read-m4a "$card" </dev/null >/dev/null
  echo "with --read-m4a: $(awk -v ext=m4a -f bench/count_requests.awk "$log")"
  # Requests of each file, by where its movie lies (iTunes/: before the audio, mobile/: after it).
  awk '
    /^openat\(/ && /\.m4a"/ && match($0, /= [0-9]+$/) {
      fd = substr($0, RSTART + 2) + 0; match($0, /"[^"]*"/); path[fd] = substr($0, RSTART + 1, RLENGTH - 2)
      layout[fd] = path[fd] ~ /\/mobile\// ? "movie after the audio" : "movie before the audio"; reads[fd] = 0; next }
    /^(read|pread64)\(/ { split($0, p, /[(,]/); if ((p[2] + 0) in path) reads[p[2] + 0]++; next }
    /^close\(/ { split($0, p, /[()]/); fd = p[2] + 0; if (fd in path) { count[layout[fd] ": " reads[fd] " requests"]++; delete path[fd] } }
    END { for (k in count) printf "  %d files, %s\n", count[k], k }' "$log" | sort -k3
  strace -o "$log" -e trace=openat,read,pread64,close "$program" "$card" </dev/null >/dev/null
  echo "default run: $(grep -c '^openat(.*\.m4a"' "$log" || true) opens of .m4a files"
  rm -f "$log"
else
  echo "requests: not counted (no strace)"
fi

echo "time (A = with --read-m4a, B = default run):"
farm-bench -n "$runs" --vs "$program $card" -- "$program" --read-m4a "$card"

for mode in large hostile; do
  other=$(mktemp -d)
  build-bench/bench/make-m4a-card "$other" "$mode"
  echo "peak memory, card of $mode files ($(du -sh "$other" | cut -f1)):"
  "$program" --read-m4a "$other" </dev/null 2>&1 >/dev/null | sed 's/^/  /'
  farm-bench -n 3 -- "$program" --read-m4a "$other" | grep -E 'peak MiB|cpu s'
  rm -rf "$other"
done
