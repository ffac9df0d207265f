#!/usr/bin/env bash
# Counts the instructions of one run of the program on a generated card with
# callgrind: unlike times, the counts repeat exactly from run to run. Prints the
# total, the count per music file, and the instructions spent filling buffers
# (memset) and copying (memcpy, memmove).
#   bench/callgrind_card.sh [MP3S [M4AS [PICTURE-BYTES [PICTURE-EVERY]]]]
# Defaults: 500 MP3 files, 50 M4A files, a 20000-byte picture in every 10th tag.
# BUILD=<folder> uses the sonivar-zazi and make-sample-card of an existing build
# (for instance one of an older commit); by default build-bench is built.
set -euo pipefail
cd "$(dirname "$0")/.."
mp3s=${1:-500}
m4as=${2:-50}
picture_bytes=${3:-20000}
picture_every=${4:-10}
if [ -z "${BUILD:-}" ]; then
  BUILD=build-bench
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" --target sonivar-zazi make-sample-card >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BUILD"/bench/make-sample-card "$work/card" "$mp3s" "$m4as" "$picture_bytes" "$picture_every"
valgrind --tool=callgrind --callgrind-out-file="$work/out" "$BUILD"/src/sonivar-zazi "$work/card" \
  </dev/null >/dev/null 2>"$work/valgrind.log"
callgrind_annotate --threshold=100 "$work/out" >"$work/annotated"
count() { grep -E "$1" "$work/annotated" | awk '{gsub(",", "", $1); sum += $1} END {print sum + 0}'; }
total=$(grep -m1 'PROGRAM TOTALS' "$work/annotated" | awk '{gsub(",", "", $1); print $1}')
fill=$(count '[^a-z_]memset|__memset')
copy=$(count 'memcpy|memmove')
files=$((mp3s + m4as))
echo "card: $mp3s MP3 + $m4as M4A files, picture of $picture_bytes bytes in every ${picture_every}th tag"
printf 'instructions: %d total, %d per file\n' "$total" $((total / files))
printf 'filling (memset): %d (%.1f%%)\n' "$fill" "$(echo "100 * $fill / $total" | bc -l)"
printf 'copying (memcpy, memmove): %d (%.1f%%)\n' "$copy" "$(echo "100 * $copy / $total" | bc -l)"
