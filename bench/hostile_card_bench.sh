#!/usr/bin/env bash
# Time and peak memory of whole runs on hostile cards: a sparse 100 GB ".mp3"
# without frames, a 256 MB title frame, eight links to it, and a card of odd
# entries (links to devices, a dangling link, a FIFO, a socket, an unreadable
# file, a folder that cannot be read). Each card is made afresh in a temporary
# folder; the program runs once under /usr/bin/time -v (peak resident set size,
# exit status, warning lines, database bytes) and, when farm-bench is there,
# RUNS more times under it (median processor and wall time).
#
# usage: bench/hostile_card_bench.sh [BUILD-DIR [RUNS]]   (default: build 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
program=$(realpath "$build/src/sonivar-zazi")
work=$(mktemp -d "${TMPDIR:-/tmp}/hostile-cards.XXXXXX")
chmod 0755 "$work"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

# An ID3v2.3 tag with one TIT2 frame of SIZE bytes of "A" (Latin-1), then
# 100 MPEG-1 Layer III frames of 417 bytes, written in pieces.
title_file() {
  python3 - "$1" "$2" <<'EOF'
import struct, sys
path, size = sys.argv[1], int(sys.argv[2])
body = size + 1 + 10  # encoding byte and text, plus the frame header
syncsafe = bytes((body >> s) & 0x7F for s in (21, 14, 7, 0))
frame = b"\xff\xfb\x90\x00" + bytes(413)
with open(path, "wb") as out:
    out.write(b"ID3\x03\x00\x00" + syncsafe)
    out.write(b"TIT2" + struct.pack(">I", size + 1) + b"\x00\x00\x00")
    chunk = b"A" * (1 << 20)
    left = size
    while left > 0:
        out.write(chunk[:min(left, len(chunk))])
        left -= min(left, len(chunk))
    out.write(frame * 100)
EOF
}

# The largest title a tag can hold: its body, 10 bytes of frame header, the
# encoding byte and the text, fills the largest size a tag header can declare
# (2^28 - 1 bytes, 256 MB).
largest_title=$(((1 << 28) - 1 - 11))

make_card() {
  local card=$1 kind=$2
  mkdir -p "$card/mobile" "$card/iTunes"
  python3 -c 'import sys; sys.stdout.buffer.write((b"\xff\xfb\x90\x00" + bytes(413)) * 300)' >"$card/mobile/Band - Song.mp3"
  case $kind in
    sparse) truncate -s 100G "$card/mobile/x.mp3" ;;
    title) title_file "$card/mobile/Big - Title.mp3" $largest_title ;;
    links)
      title_file "$card/Big - Title.mp3" $largest_title
      for i in 1 2 3 4 5 6 7 8; do ln -s ../Big\ -\ Title.mp3 "$card/mobile/Link $i - Title.mp3"; done ;;
    odd)
      ln -s /dev/zero "$card/mobile/Zero - Song.mp3"
      ln -s /dev/null "$card/mobile/Null - Song.mp3"
      ln -s /dev/urandom "$card/mobile/Random - Song.mp3"
      ln -s "$card/nowhere" "$card/mobile/Gone - Song.mp3"
      mkfifo "$card/mobile/Pipe - Song.mp3"
      python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$card/iTunes/Socket - Song.mp3"
      cp "$card/mobile/Band - Song.mp3" "$card/mobile/Locked - Song.mp3"
      mkdir "$card/mobile/locked"
      chmod 0 "$card/mobile/Locked - Song.mp3" "$card/mobile/locked" ;;
  esac
}

as_user=()
if [ "$(id -u)" = 0 ]; then
  # Permission bits do not stop root: the program runs as nobody on a card open to all.
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

printf '%-34s %5s %9s %10s %10s %10s %s\n' "card" "exit" "warnings" "peak RSS" "cpu" "wall" "database"
for kind in sparse title links odd; do
  card="$work/$kind"
  make_card "$card" "$kind"
  if [ ${#as_user[@]} -gt 0 ]; then
    find "$card" -type d -not -name locked -exec chmod 0777 {} +
  fi
  set +e
  /usr/bin/time -v -o "$work/time.txt" "${as_user[@]}" "$program" "$card" </dev/null >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  set -e
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f MB", $2 / 1024}' "$work/time.txt")
  warnings=$(grep -c '^warning: ' "$work/err.txt" || true)
  database=$(stat -c %s "$card/iTunes/iTunes_Control/iTunes/iTunesDB" 2>/dev/null || echo "none")
  cpu="-" wall="-"
  if command -v farm-bench >/dev/null; then
    # Medians; on a loaded machine wall time is mostly waiting for a processor: cpu is user + system.
    farm-bench -n "$runs" --warmup 0 --timeout 900 -- "${as_user[@]}" "$program" "$card" >"$work/farm.txt" 2>&1 || true
    cpu=$(awk '/^A cpu s/ {print $5 " s"}' "$work/farm.txt")
    wall=$(awk '/^A wall s/ {print $5 " s"}' "$work/farm.txt")
  fi
  case $kind in
    sparse) name="sparse 100 GB file without frames" ;;
    title) name="one 256 MB TIT2 frame" ;;
    links) name="eight links to a 256 MB TIT2" ;;
    odd) name="devices, FIFO, socket, locked ..." ;;
  esac
  printf '%-34s %5s %9s %10s %10s %10s %s\n' "$name" "$status" "$warnings" "$peak" "$cpu" "$wall" "$database"
  sed 's/^/    /' "$work/err.txt" | tr -d '\r' | head -12
  rm -rf "$card"
done
