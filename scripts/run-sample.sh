#!/usr/bin/env bash
# Builds the program, makes a small sample card in ./sample-card and runs the
# program on it, showing its transcript and the database it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target sonivar-zazi make-sample-card
rm -rf sample-card
build/bench/make-sample-card sample-card
echo "---- transcript of: build/src/sonivar-zazi sample-card"
build/src/sonivar-zazi sample-card </dev/null | tr -d '\r'
echo "---- written: sample-card/iTunes/iTunes_Control/iTunes/iTunesDB ($(wc -c <sample-card/iTunes/iTunes_Control/iTunes/iTunesDB) bytes)"
echo "---- its tracks, read back with: build/src/sonivar-zazi --dump sample-card/iTunes/iTunes_Control/iTunes/iTunesDB"
build/src/sonivar-zazi --dump sample-card/iTunes/iTunes_Control/iTunes/iTunesDB | sed -n '/^Tracks/,/^$/p'
