#!/usr/bin/env bash
# The Windows program on cards with links, under Wine: POSIX links on the card
# that Wine sees as drive S: show to the program as reparse points (Wine 8 shows
# links to folders so; a link to a file looks like a plain file there). Checks that
# links to folders outside the card are passed over with a warning, that a linked
# database folder at any level ends the run, that a folder swapped for a link
# after the listing is refused when its file is read, and that nothing outside
# the card changes.
# Usage: scripts/windows-hostile-card-test.sh BUILD-DIR; run by scripts/test-windows.sh,
# which sets up WINEPREFIX and the Wine server.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

work=$(mktemp -d)
drive="$WINEPREFIX/dosdevices/s:"
cleanup() { rm -f "$drive"; rm -rf "$work"; }
trap cleanup EXIT
failures=0
runs=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Every file and folder outside the card, with its bytes' checksum.
outside_state() { (cd "$work/outside" && find . -printf '%y %p\n' -type f -exec md5sum {} \; | LC_ALL=C sort); }

# A fresh card and outside folder; LINK ("place target") is made on the card.
prepare() {
  rm -rf "$work/card" "$work/outside"
  mkdir -p "$work/card/mobile" "$work/card/Other" "$work/outside/music" "$work/outside/tree/iTunes_Control/iTunes"
  printf 'm4a' >"$work/card/mobile/Band - Song.m4a"
  printf 'mp3' >"$work/card/Other/In - Side.mp3"
  printf 'outside music' >"$work/outside/music/Out - Side.mp3"
  printf 'outside database' >"$work/outside/tree/iTunes_Control/iTunes/iTunesDB"
  ln -s ../Other "$work/card/mobile/in"
  ln -s "$work/outside/music" "$work/card/mobile/out"
  outside_state >"$work/outside.before"
}

# Runs the program on the card; sets status, and the files out and err.
run() {
  runs=$((runs + 1))
  rm -f "$drive"
  ln -s "$work/card" "$drive"
  status=0
  LC_ALL=en_US.UTF-8 "$wine" "$build/src/sonivar-zazi.exe" 'S:\' </dev/null >"$work/out" 2>"$work/err" || status=$?
  outside_state | cmp -s - "$work/outside.before" || fail "$1: something outside the card changed"
}

prepare
run "links in mobile"
[ "$status" -eq 0 ] || fail "links in mobile: exit status $status: $(cat "$work/err")"
printf 'warning: "S:\\mobile\\out": the link leads outside the card; skipped\r\n' | cmp -s - "$work/err" ||
  fail "links in mobile: standard error: $(cat "$work/err")"
grep -q 'S:\\mobile\\in\\In - Side.mp3' "$work/out" || fail "links in mobile: the link inside the card was not walked"
! grep -q 'Out - Side' "$work/out" || fail "links in mobile: a file outside the card was listed"

for level in iTunes iTunes/iTunes_Control iTunes/iTunes_Control/iTunes; do
  prepare
  mkdir -p "$work/card/$(dirname "$level")"
  target=$work/outside/tree/${level#iTunes}
  ln -s "${target%/}" "$work/card/$level"
  run "linked $level"
  [ "$status" -eq 1 ] || fail "linked $level: exit status $status"
  expected="sonivar-zazi: \"S:\\${level//\//\\}\" is a link; the database is written only inside the card"
  [ "$(tail -n 1 "$work/err" | tr -d '\r')" = "$expected" ] ||
    fail "linked $level: the report is $(tail -n 1 "$work/err"), not $expected"
done

# A folder swapped for a link to outside after the listing, before its file is
# read: the file's handle says where it really lies, and it is refused. The
# program's output goes to a pipe that is no longer read once the listing has
# begun; with a listing far longer than the pipe holds, the program waits there,
# its files listed and none read, while the folder is swapped.
prepare
mkdir -p "$work/card/mobile/album" "$work/card/iTunes" "$work/outside/album"
printf 'mp3' >"$work/card/mobile/album/A - B.mp3"
printf 'outside mp3' >"$work/outside/album/A - B.mp3"
outside_state >"$work/outside.before"
fill=$(printf 'f%.0s' $(seq 200))
for i in $(seq 1000 1599); do printf 'm4a' >"$work/card/iTunes/Fill - $fill $i.m4a"; done
runs=$((runs + 1))
rm -f "$drive" "$work/pipe"
ln -s "$work/card" "$drive"
mkfifo "$work/pipe"
LC_ALL=en_US.UTF-8 "$wine" "$build/src/sonivar-zazi.exe" 'S:\' </dev/null >"$work/pipe" 2>"$work/err" &
program=$!
exec 3<"$work/pipe"
listed=""
while IFS= read -r -t 300 line <&3; do
  if [ "$line" = $'Files found:\r' ]; then listed=yes; break; fi
done
[ -n "$listed" ] || fail "swapped folder: no listing"
mv "$work/card/mobile/album" "$work/card/mobile/kept"
ln -s "$work/outside/album" "$work/card/mobile/album"
cat <&3 >"$work/out"
exec 3<&-
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "swapped folder: exit status $status: $(cat "$work/err")"
grep -q 'S:\\mobile\\album\\A - B.mp3' "$work/out" || fail "swapped folder: the file was not listed"
{
  printf 'warning: "S:\\mobile\\out": the link leads outside the card; skipped\r\n'
  printf 'warning: "S:\\mobile\\album\\A - B.mp3": the link leads outside the card; skipped\r\n'
} | cmp -s - "$work/err" || fail "swapped folder: standard error: $(cat "$work/err")"
# The 600 fillers, the .m4a of mobile and the file the link inside the card leads to.
grep -q $'^Complete! Total: 602 files.\r$' "$work/out" || fail "swapped folder: $(grep Complete "$work/out")"
outside_state | cmp -s - "$work/outside.before" || fail "swapped folder: something outside the card changed"

if [ "$failures" -gt 0 ]; then
  echo "Windows hostile card runs: $((runs - failures)) passed, $failures failed"
  exit 1
fi
echo "Windows hostile card runs: $runs passed, 0 failed"
