#!/usr/bin/env bash
# Times the program against the floor (bench/floor.cpp) on a slow card: the
# generated card is mounted through SLOWCARD (a FUSE file system that makes
# every lookup, open, directory read and data read one request of LATENCY ms
# and bypasses the page cache for data), once for each timed run, so every run
# meets a cold card. Prints each run's wall time and the requests it made, then
# the medians and the median of the pair-by-pair ratios program / floor.
#   bench/slowcard_bench.sh SLOWCARD [MP3S [M4AS]]
# Defaults: 1000 MP3 files, 100 M4A files. RUNS (default 3) sets the number of
# pairs, LATENCY (default 1) the milliseconds a request. Needs /dev/fuse and
# fusermount (Debian: fuse, libfuse2, python3-fusepy).
set -euo pipefail
cd "$(dirname "$0")/.."
slowcard=$(realpath "${1:?path of the slow-card file system}")
mp3s=${2:-1000}
m4as=${3:-100}
runs=${RUNS:-3}
latency=${LATENCY:-1}
# The system's Python holds the FUSE binding, whatever python3 comes first in PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
[ -e /dev/fuse ] && command -v fusermount >/dev/null || { echo "slow card: not measured (no FUSE here)"; exit 0; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSONIVAR_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target sonivar-zazi make-sample-card bench-floor >/dev/null
program=$(realpath "${PROGRAM:-build-bench/src/sonivar-zazi}")
floor=$(realpath "${FLOOR:-build-bench/bench/bench-floor}")
work=$(mktemp -d)
card=$work/card
mount=$work/mount
mkdir -p "$card" "$mount"
cleanup() {
  mountpoint -q "$mount" && fusermount -u "$mount" || true
  rm -rf "$work"
}
trap cleanup EXIT
build-bench/bench/make-sample-card "$card" "$mp3s" "$m4as" 0 10
"$program" "$card" </dev/null >/dev/null
database_bytes=$(stat -c %s "$card/iTunes/iTunes_Control/iTunes/iTunesDB")
cache_bytes=$(stat -c %s "$card/iTunes/iTunes_Control/iTunes/sonivar-zazi.cache")
echo "card: $mp3s MP3 + $m4as M4A files, database $database_bytes bytes, $latency ms a request"

# Runs one command on a fresh mount; prints "SECONDS<TAB>REQUESTS".
timed_on_slow_card() {
  "$python" "$slowcard" "$card" "$mount" --latency "$latency" --rw 2>"$work/requests" &
  local server=$!
  for _ in $(seq 100); do mountpoint -q "$mount" && break; sleep 0.1; done
  mountpoint -q "$mount" || { echo "the slow card did not mount" >&2; exit 1; }
  local start end
  start=$(date +%s.%N)
  "$@" </dev/null >/dev/null
  end=$(date +%s.%N)
  fusermount -u "$mount"
  wait "$server"
  printf '%s\t%s\n' "$(echo "scale=3; ($end - $start) / 1" | bc | sed 's/^\./0./')" "$(grep '^requests:' "$work/requests" | sed 's/^requests: //')"
}

program_times=()
floor_times=()
ratios=()
for run in $(seq "$runs"); do
  # A full read each time (the kept rows would spare the program the files).
  IFS=$'\t' read -r program_seconds program_requests < <(timed_on_slow_card "$program" --rescan "$mount")
  IFS=$'\t' read -r floor_seconds floor_requests < <(timed_on_slow_card "$floor" "$mount" "$database_bytes" "$cache_bytes")
  echo "pair $run: program ${program_seconds} s ($program_requests)"
  echo "        floor   ${floor_seconds} s ($floor_requests)"
  program_times+=("$program_seconds")
  floor_times+=("$floor_seconds")
  ratios+=("$(echo "scale=3; $program_seconds / $floor_seconds" | bc | sed 's/^\./0./')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median: program $(median "${program_times[@]}") s, floor $(median "${floor_times[@]}") s, program / floor $(median "${ratios[@]}")"
