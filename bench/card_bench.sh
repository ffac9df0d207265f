#!/usr/bin/env bash
# Times the whole program on a generated card against the floor (bench/floor.cpp,
# which reads the bytes the database needs and writes a database and a kept-rows
# file of the program's sizes the same way), with the page cache warm and with it
# cold, and counts the opens and read requests per MP3 file of the program and of
# the floor. Two kinds of run: a full read (--rescan, as a first run) against the
# floor, and a re-run that takes every row from the kept rows against the floor
# of a re-run (bench-floor --kept).
#   bench/card_bench.sh [MP3S [M4AS [PICTURE-BYTES [PICTURE-EVERY]]]]
# Defaults: 5000 MP3 files, 500 M4A files, no pictures. RUNS (default 7) sets the
# number of timed pairs; PROGRAM and FLOOR name other binaries to compare.
#
# Cold cache: before each cold run the page cache is emptied (as root:
# sync; echo 3 > /proc/sys/vm/drop_caches), so every file is read from the
# device again, the binaries included; without root this prints "cold: not
# measured". Requests are counted with strace on a warm run: every open and read
# system call of an MP3 file is one request to the card.
set -euo pipefail
cd "$(dirname "$0")/.."
mp3s=${1:-5000}
m4as=${2:-500}
picture_bytes=${3:-0}
picture_every=${4:-10}
runs=${RUNS:-7}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSONIVAR_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target sonivar-zazi make-sample-card bench-floor >/dev/null
program=${PROGRAM:-build-bench/src/sonivar-zazi}
floor=${FLOOR:-build-bench/bench/bench-floor}
card=$(mktemp -d)
trap 'rm -rf "$card"' EXIT
build-bench/bench/make-sample-card "$card" "$mp3s" "$m4as" "$picture_bytes" "$picture_every"
echo "card: $mp3s MP3 + $m4as M4A files, $(du -sh "$card" | cut -f1)"

# A first run writes the database and the kept rows; the floor writes as many bytes.
"$program" "$card" </dev/null >/dev/null
database_bytes=$(stat -c %s "$card/iTunes/iTunes_Control/iTunes/iTunesDB")
cache_bytes=$(stat -c %s "$card/iTunes/iTunes_Control/iTunes/sonivar-zazi.cache")
echo "database: $database_bytes bytes, kept rows: $cache_bytes bytes"

if command -v strace >/dev/null; then
  log=$(mktemp)
  strace -o "$log" -e trace=openat,read,pread64,close "$program" --rescan "$card" </dev/null >/dev/null
  echo "program: $(awk -f bench/count_requests.awk "$log")"
  strace -o "$log" -e trace=openat,read,pread64,close "$floor" "$card" "$database_bytes" "$cache_bytes" >/dev/null
  echo "floor:   $(awk -f bench/count_requests.awk "$log")"
  rm -f "$log"
else
  echo "requests: not counted (no strace)"
fi

full=("$program" --rescan "$card" -- "$floor" "$card" "$database_bytes" "$cache_bytes")
rerun=("$program" "$card" -- "$floor" --kept "$card" "$database_bytes" "$cache_bytes")
echo "warm, full read (A = program --rescan, B = floor):"
python3 bench/time_pair.py --runs "$runs" -- "${full[@]}"
echo "warm, re-run on kept rows (A = program, B = floor --kept):"
python3 bench/time_pair.py --runs "$runs" -- "${rerun[@]}"
if [ -w /proc/sys/vm/drop_caches ] && [ "$(id -u)" = 0 ]; then
  echo "cold, full read (A = program --rescan, B = floor):"
  python3 bench/time_pair.py --runs "$runs" --cold -- "${full[@]}" || echo "cold: not measured"
  echo "cold, re-run on kept rows (A = program, B = floor --kept):"
  python3 bench/time_pair.py --runs "$runs" --cold -- "${rerun[@]}" || echo "cold: not measured"
else
  echo "cold: not measured"
fi
