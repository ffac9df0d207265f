#!/usr/bin/env bash
# Times the program on a realistic card behind a slow USB reader: COUNT songs of
# 3 to 6 MB as encoders leave them (make-sample-card --realistic: LAME CBR and
# VBR, old CBR, ID3v1-only, and every fifth with a 120 KB cover), mounted through
# SLOWCARD (a FUSE file system making every request wait LATENCY ms and every
# byte its share of MBPS MB/s) with the kernel's page cache and read-ahead in
# front (--cached), as for a real card. Each run gets a fresh mount, so it meets
# a cold card. Three runs in a row, each printed with its wall time, its requests
# of each kind and the bytes read from the card:
#   first    no database on the card yet
#   again    a re-run with nothing changed (the songs were copied a day before)
#   added    a re-run after 10 more songs were copied onto the card
#   bench/realcard_bench.sh SLOWCARD [COUNT]
# Default: 500 songs. RUNS (default 1) repeats the three; LATENCY (default 1)
# and MBPS (default 25) set the card's speed; BUILD (default build-bench) is the
# build folder whose make-sample-card makes the card; PROGRAM names the program
# to time (default: BUILD's). Needs /dev/fuse and fusermount (Debian: fuse,
# libfuse2, python3-fusepy).
set -euo pipefail
cd "$(dirname "$0")/.."
slowcard=$(realpath "${1:?path of the slow-card file system}")
count=${2:-500}
runs=${RUNS:-1}
latency=${LATENCY:-1}
mbps=${MBPS:-25}
build=${BUILD:-build-bench}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
[ -e /dev/fuse ] && command -v fusermount >/dev/null || { echo "realistic card: not measured (no FUSE here)"; exit 0; }
if [ ! -x "$build/bench/make-sample-card" ] || [ -z "${PROGRAM:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSONIVAR_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target sonivar-zazi make-sample-card >/dev/null
fi
program=$(realpath "${PROGRAM:-$build/src/sonivar-zazi}")
work=$(mktemp -d)
card=$work/card
mount=$work/mount
mkdir -p "$card" "$mount"
cleanup() {
  mountpoint -q "$mount" && fusermount -u "$mount" || true
  rm -rf "$work"
}
trap cleanup EXIT
"$build/bench/make-sample-card" "$card" --realistic "$count"
# Songs copied onto the card some time ago, as on a card in use: a file changed
# within two seconds before a run is read again by the next one whatever it kept.
find "$card" -type f -exec touch -d '1 day ago' {} +
echo "card: $count songs, $(du -sh "$card" | cut -f1); $latency ms a request, $mbps MB/s, page cache in front"

# Runs the program on a fresh mount of the card; prints the wall time and what
# the card was asked for.
run_on_slow_card() {
  local name=$1
  "$python" "$slowcard" "$card" "$mount" --latency "$latency" --mbps "$mbps" --cached --rw 2>"$work/requests" &
  local server=$!
  for _ in $(seq 100); do mountpoint -q "$mount" && break; sleep 0.1; done
  mountpoint -q "$mount" || { echo "the slow card did not mount" >&2; exit 1; }
  local start end
  start=$(date +%s.%N)
  "$program" "$mount" </dev/null >"$work/transcript" 2>&1 || { echo "$name: the program failed:" >&2; cat "$work/transcript" >&2; }
  end=$(date +%s.%N)
  fusermount -u "$mount"
  wait "$server"
  local requests
  requests=$(grep '^requests:' "$work/requests" | sed 's/^requests: //')
  local bytes
  bytes=$(echo "$requests" | tr ',' '\n' | sed -n 's/^ *read bytes //p')
  printf '%-6s %6.2f s, %s MB read; %s\n' "$name" "$(echo "$end - $start" | bc)" \
    "$(echo "scale=2; ${bytes:-0} / 1000000" | bc | sed 's/^\./0./')" "$requests"
}

database=$card/iTunes/iTunes_Control/iTunes
for run in $(seq "$runs"); do
  # Back to the card as made: no database, nothing kept, no added songs.
  rm -f "$database"/* 2>/dev/null || true
  for i in $(seq "$count" $((count + 9))); do rm -f "$card/iTunes/Music/Artist $((i % 41))/Song number $i.mp3"; done
  run_on_slow_card first
  run_on_slow_card again
  "$build/bench/make-sample-card" "$card" --realistic 10 "$count"
  run_on_slow_card added
done
