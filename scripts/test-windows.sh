#!/usr/bin/env bash
# Runs the tests of the Windows build under Wine: the whole suite with the ANSI
# code page 1252, the text and console tests again with 1251 (a Russian locale),
# then the program itself started from a card that Wine sees as drive S:, and on
# cards with links.
# Usage: scripts/test-windows.sh [BUILD-DIR] [LINUX-BUILD-DIR]
# BUILD-DIR is the folder of scripts/build-windows.sh (default build-windows);
# LINUX-BUILD-DIR (default build) holds the Linux program whose database the
# Windows one must equal byte for byte; that comparison is skipped without it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
linux_build=${2:-build}
# Relative folders are taken below the source tree, absolute ones as they are.
case $build in /*) ;; *) build=$PWD/$build ;; esac
[ -f "$build/src/sonivar-zazi.exe" ] || { echo "no $build/src/sonivar-zazi.exe: run scripts/build-windows.sh first" >&2; exit 1; }

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# A private Wine prefix and the locales Wine takes its code pages from. Without
# the compiled locale Wine would set the code page but drop non-ASCII file names.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH=$build/locale
for locale in en_US ru_RU; do
  [ -d "$LOCPATH/$locale.UTF-8" ] || { mkdir -p "$LOCPATH"; localedef -i $locale -f UTF-8 "$LOCPATH/$locale.UTF-8"; }
done
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix $WINEPREFIX"
  LC_ALL=en_US.UTF-8 "$wine" wineboot -i >/dev/null 2>&1 || true
  # The registry reaches the disk when the Wine server ends.
  "$wineserver" -w
fi
# One Wine server for every test: a cold start costs seconds.
"$wineserver" -p || true  # (already running: fine)
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# The first Wine program starts the prefix's services, which live as long as the
# server: started by a test, they would hold ctest's output pipe open and ctest
# would wait for them forever. Start them here, away from every pipe.
LC_ALL=en_US.UTF-8 "$wine" wineboot </dev/null >/dev/null 2>&1 || true

echo "== Windows tests, ANSI code page 1252"
LC_ALL=en_US.UTF-8 ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
echo "== Windows text and console tests, ANSI code page 1251"
LC_ALL=ru_RU.UTF-8 ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R 'code_page|console|text|strings|program|mp3_card|m4a_card|file_names'

echo "== Windows program started from a card"
scripts/windows-card-test.sh "$build" "$linux_build"

echo "== Windows program on cards with links"
scripts/windows-hostile-card-test.sh "$build"
