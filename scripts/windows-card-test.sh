#!/usr/bin/env bash
# The Windows program in its real setting: copied onto a card that Wine sees as
# drive S:, started from there with no argument and standard input at its end.
# Checks its transcript and that its database equals, byte for byte, the one the
# Linux program writes for the same card (same code page, same order of files).
# Usage: scripts/windows-card-test.sh BUILD-DIR [LINUX-BUILD-DIR]; run by
# scripts/test-windows.sh, which sets up WINEPREFIX, LOCPATH and the Wine server.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
linux_build=${2:-build}
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

work=$(mktemp -d)
drive="$WINEPREFIX/dosdevices/s:"
cleanup() { rm -f "$drive"; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# One run per ANSI code page: 1252 from an English locale, 1251 from a Russian one.
for run in "1252 en_US.UTF-8" "1251 ru_RU.UTF-8"; do
  read -r code_page locale <<<"$run"
  card=$work/card-$code_page
  mkdir -p "$card"
  LC_ALL=$locale "$wine" "$build/tests/make-windows-card.exe" "$card"
  cp -r "$card" "$work/linux-card-$code_page"
  cp "$build/src/sonivar-zazi.exe" "$card/"
  rm -f "$drive"
  ln -s "$card" "$drive"
  status=0
  (cd "$card" && LC_ALL=$locale "$wine" 'S:\sonivar-zazi.exe' </dev/null >"$work/out" 2>"$work/err") || status=$?
  [ "$status" -eq 0 ] || fail "code page $code_page: exit status $status: $(cat "$work/err")"
  [ ! -s "$work/err" ] || fail "code page $code_page: standard error: $(cat "$work/err")"

  # The transcript, with "\" paths below the drive; ANSI bytes, as output is redirected.
  {
    printf 'Sonivar Zazi %s - track database builder for portable players\r\n' "$(sed -n 's/^project(SonivarZazi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
    printf 'Searching for files...\r\n\r\nFiles found:\r\n'
    if [ "$code_page" = 1252 ]; then
      printf 'S:\\iTunes\\??????\\Sigur R\xf3s - Hopp\xedpolla.mp3\r\n'
      printf 'S:\\mobile\\??\\???? - ?????? ?????.mp3\r\n'
    else
      # Cyrillic through the console mapping (Windows-1251 letters moved to code page 866).
      printf 'S:\\iTunes\\\x8c\xe3\xa7\xeb\xaa\xa0\\Sigur R?s - Hopp?polla.mp3\r\n'
      printf 'S:\\mobile\\??\\\x8a\xa8\xad\xae - \x83\xe0\xe3\xaf\xaf\xa0 \xaa\xe0\xae\xa2\xa8.mp3\r\n'
    fi
    printf 'S:\\Root - Song.mp3\r\nS:\\Band - Clip.m4a\r\n'
    printf "Reading files' info...\r\nWriting iTunesDB...\r\nComplete! Total: 4 files.\r\n"
    printf 'Thank You for using Sonivar Zazi!\r\nPress ENTER to exit.\r\n'
  } >"$work/expected"
  cmp -s "$work/expected" "$work/out" || {
    fail "code page $code_page: transcript differs"
    diff <(od -c "$work/expected") <(od -c "$work/out") | head -20 || true
  }

  database=$card/iTunes/iTunes_Control/iTunes/iTunesDB
  [ -f "$database" ] || { fail "code page $code_page: no database written"; continue; }
  if [ -x "$linux_build/src/sonivar-zazi" ]; then
    "$linux_build/src/sonivar-zazi" --codepage "$code_page" "$work/linux-card-$code_page" </dev/null >/dev/null
    cmp "$database" "$work/linux-card-$code_page/iTunes/iTunes_Control/iTunes/iTunesDB" ||
      fail "code page $code_page: the database differs from the Linux program's"
  else
    echo "(no Linux program in $linux_build: databases not compared)"
  fi
  echo "code page $code_page: $(wc -c <"$database") bytes written"
done

if [ "$failures" -gt 0 ]; then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "Windows card runs: 2 passed, 0 failed"
