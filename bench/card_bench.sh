#!/usr/bin/env bash
# Times the whole program on a generated card against the floor (bench/floor.cpp),
# with the page cache warm, and counts the system calls of one run.
#   bench/card_bench.sh [MP3S [M4AS [PICTURE-BYTES [PICTURE-EVERY]]]]
# Defaults: 5000 MP3 files, 500 M4A files, no pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
mp3s=${1:-5000}
m4as=${2:-500}
picture_bytes=${3:-0}
picture_every=${4:-10}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target sonivar-zazi make-sample-card bench-floor >/dev/null
card=$(mktemp -d)
trap 'rm -rf "$card"' EXIT
build-bench/bench/make-sample-card "$card" "$mp3s" "$m4as" "$picture_bytes" "$picture_every"
echo "card: $mp3s MP3 + $m4as M4A files, $(du -sh "$card" | cut -f1)"
# Warm the page cache.
build-bench/src/sonivar-zazi "$card" </dev/null >/dev/null
build-bench/bench/bench-floor "$card"
if command -v strace >/dev/null; then
  echo "system calls of one run of the program:"
  strace -f -c -e trace=openat,read,pread64,lseek,fstat,newfstatat,getdents64,write,fsync,rename \
    build-bench/src/sonivar-zazi "$card" </dev/null 2>&1 >/dev/null | tail -n 14
fi
farm-bench -n 7 --timeout 600 --vs "build-bench/bench/bench-floor $card" -- \
  build-bench/src/sonivar-zazi "$card"
