#!/usr/bin/env bash
# A long fuzzing campaign of one target, with the sanitizers, on one core at the
# lowest priority: libFuzzer's fork mode with one job at a time goes on after a
# finding and saves each in ARTIFACTS. The corpus grows in a copy of the
# committed one (its path is printed); new findings go into fuzz/corpus by hand,
# with a unit test where they show a real fault.
# Usage: scripts/fuzz-campaign.sh TARGET SECONDS [ARTIFACTS]
# The sanitizers' settings that keep the rate up: a 16 MB quarantine (every
# object of an input is freed within the input, so a use after free is still
# seen) and 5 frames of allocation stack; the plain schedule (-entropic=0)
# costs far less per input than the entropic one.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?target}
seconds=${2:?seconds}
artifacts=${3:-$(mktemp -d)}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSONIVAR_BUILD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${target}_fuzz"
corpus=$(mktemp -d)
cp -r "fuzz/corpus/$target/." "$corpus/"
echo "corpus: $corpus  artifacts: $artifacts"
ASAN_OPTIONS=quarantine_size_mb=16:malloc_context_size=5 nice -n 19 \
  "build-fuzz/fuzz/${target}_fuzz" "$corpus" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -entropic=0 -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=64 -timeout=2 \
  -artifact_prefix="$artifacts/" -print_final_stats=1
ls "$artifacts"
