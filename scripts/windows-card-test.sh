#!/usr/bin/env bash
# The Windows program in its real setting: copied onto a card that Wine sees as
# drive S:, started from there with no argument and standard input at its end.
# Checks its transcript and that its database equals, byte for byte, the one the
# Linux program writes for the same card (same code page, same order of files).
# Then, with --read-m4a, one card for each kind of .m4a file, compared the same way.
# Then the settings file on the card (the sample of the Windows archive): with
# the # before --read-m4a removed it gives the rows of --read-m4a, as it is it
# gives today's rows, the command line's --codepage wins over the file's, and a
# line it cannot take ends the run with status 2, the card left as it was.
# Then a song whose path is longer than 260 characters, compared the same way.
# Then the program started from the system drive C:, which looks for the card
# among the removable drives: one is taken, two are listed, one without player
# folders is not taken.
# Usage: scripts/windows-card-test.sh BUILD-DIR [LINUX-BUILD-DIR]; run by
# scripts/test-windows.sh, which sets up WINEPREFIX, LOCPATH and the Wine server.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
linux_build=${2:-build}
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

work=$(mktemp -d)
drive="$WINEPREFIX/dosdevices/s:"
second_drive="$WINEPREFIX/dosdevices/t:"
data_drive="$WINEPREFIX/dosdevices/d:"
drives_key='HKLM\Software\Wine\Drives'
searching_copy="$WINEPREFIX/drive_c/sonivar-zazi-search-test.exe"
cleanup() {
  rm -f "$drive" "$second_drive" "$data_drive" "$searching_copy"
  for letter in s t; do "$wine" reg delete "$drives_key" /v "$letter:" /f </dev/null >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT
runs=0
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# start_from_card LOCALE CARD [OPTIONS...]: the program copied onto CARD and
# started from it as drive S:, standard input at its end; its exit status in
# $status, its output and errors in $work/out and $work/err.
start_from_card() {
  local locale=$1 card=$2
  shift 2
  cp "$build/src/sonivar-zazi.exe" "$card/"
  rm -f "$drive"
  ln -s "$card" "$drive"
  status=0
  (cd "$card" && LC_ALL=$locale "$wine" 'S:\sonivar-zazi.exe' "$@" </dev/null >"$work/out" 2>"$work/err") || status=$?
  runs=$((runs + 1))
}

# A player's card is a removable drive, and only a drive that looks like a card
# is taken as one when the program starts from it: Wine reports S: as removable
# once its drive table calls it "floppy". Its mount manager reads that table and
# the drive letters when it starts, so the letter is made first and Wine's
# services start again, away from every output; later runs only change where
# the letter leads.
mkdir -p "$work/first-card"
rm -f "$drive"
ln -s "$work/first-card" "$drive"
"$wine" reg add "$drives_key" /v "s:" /d floppy /f </dev/null >/dev/null
"$wineserver" -k || true
"$wineserver" -w || true
"$wineserver" -p </dev/null >/dev/null 2>&1 || true
LC_ALL=en_US.UTF-8 "$wine" wineboot </dev/null >/dev/null 2>&1 || true

# One run per ANSI code page: 1252 from an English locale, 1251 from a Russian one.
for run in "1252 en_US.UTF-8" "1251 ru_RU.UTF-8"; do
  read -r code_page locale <<<"$run"
  card=$work/card-$code_page
  mkdir -p "$card"
  LC_ALL=$locale "$wine" "$build/tests/make-windows-card.exe" "$card"
  cp -r "$card" "$work/linux-card-$code_page"
  start_from_card "$locale" "$card"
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

# With --read-m4a, on one card per .m4a file (a streaming download, AMR, protected
# AAC, a title of 8-bit bytes), under each code page: the database equals the
# Linux program's byte for byte.
for run in "1252 en_US.UTF-8" "1251 ru_RU.UTF-8"; do
  read -r code_page locale <<<"$run"
  cards=$work/m4a-$code_page
  LC_ALL=$locale "$wine" "$build/tests/make-windows-card.exe" --m4a "$cards"
  for card in "$cards"/*/; do
    card=${card%/}
    name="code page $code_page, $(basename "$card").m4a"
    linux_card=$work/linux-m4a-$code_page-$(basename "$card")
    cp -r "$card" "$linux_card"
    start_from_card "$locale" "$card" --read-m4a
    [ "$status" -eq 0 ] || { fail "$name: exit status $status: $(cat "$work/err")"; continue; }
    [ ! -s "$work/err" ] || fail "$name: standard error: $(cat "$work/err")"
    grep -q $'^Complete! Total: 1 files.\r$' "$work/out" || fail "$name: transcript: $(cat "$work/out")"
    database=$card/iTunes/iTunes_Control/iTunes/iTunesDB
    [ -f "$database" ] || { fail "$name: no database written"; continue; }
    if [ -x "$linux_build/src/sonivar-zazi" ]; then
      "$linux_build/src/sonivar-zazi" --codepage "$code_page" --read-m4a "$linux_card" </dev/null >/dev/null
      cmp "$database" "$linux_card/iTunes/iTunes_Control/iTunes/iTunesDB" ||
        fail "$name: the database differs from the Linux program's"
    fi
  done
done

# The settings file, with the program started from S: with no argument (as by
# a double-click) or with a --codepage of its own. The sample is kept with LF
# line ends; the archive's has CR LF.
sample=$work/sample-settings.txt
sed 's/\r$//; s/$/\r/' docs/sonivar-zazi.txt >"$sample"
LC_ALL=en_US.UTF-8 "$wine" "$build/tests/make-windows-card.exe" --m4a "$work/settings-m4a"
LC_ALL=en_US.UTF-8 "$wine" "$build/tests/make-windows-card.exe" "$work/settings-codepage"
# run_with_settings NAME CARD SETTINGS-TEXT-FILE LINUX-OPTIONS [WINDOWS-OPTIONS...]:
# the Windows program on a copy of CARD with the settings file, its database
# compared with the Linux program's on a copy without it, given LINUX-OPTIONS.
run_with_settings() {
  local name=$1 source=$2 settings=$3 linux_options=$4
  shift 4
  local card=$work/settings-run linux_card=$work/settings-run-linux
  rm -rf "$card" "$linux_card"
  cp -r "$source" "$card"
  cp -r "$source" "$linux_card"
  cp "$settings" "$card/sonivar-zazi.txt"
  start_from_card en_US.UTF-8 "$card" "$@"
  [ "$status" -eq 0 ] || { fail "$name: exit status $status: $(cat "$work/err")"; return; }
  cmp -s "$settings" "$card/sonivar-zazi.txt" || fail "$name: the settings file was changed"
  database=$card/iTunes/iTunes_Control/iTunes/iTunesDB
  [ -f "$database" ] || { fail "$name: no database written"; return; }
  if [ -x "$linux_build/src/sonivar-zazi" ]; then
    # shellcheck disable=SC2086  # the options are words
    "$linux_build/src/sonivar-zazi" $linux_options "$linux_card" </dev/null >/dev/null
    cmp "$database" "$linux_card/iTunes/iTunes_Control/iTunes/iTunesDB" ||
      fail "$name: the database differs from the Linux program's with $linux_options"
  fi
}
sed 's/^# --read-m4a/--read-m4a/' "$sample" >"$work/read-m4a.txt"
grep -q $'^--read-m4a\r$' "$work/read-m4a.txt" || fail "the sample settings file has no line \"# --read-m4a\""
for kind in enca dash; do
  run_with_settings "settings --read-m4a, $kind.m4a" "$work/settings-m4a/$kind" "$work/read-m4a.txt" \
    "--codepage 1252 --read-m4a"
  printf 'Settings from "S:\\sonivar-zazi.txt": --read-m4a\r\n' | cmp -s - <(sed -n 2p "$work/out") ||
    fail "settings --read-m4a, $kind.m4a: second line $(sed -n 2p "$work/out" | od -c)"
  run_with_settings "sample settings, $kind.m4a" "$work/settings-m4a/$kind" "$sample" "--codepage 1252"
  [ "$(sed -n 2p "$work/out")" = $'Searching for files...\r' ] ||
    fail "sample settings, $kind.m4a: second line $(sed -n 2p "$work/out")"
done
printf -- '--codepage 1251\r\n' >"$work/codepage-1251.txt"
run_with_settings "settings --codepage 1251, command line --codepage 1252" "$work/settings-codepage" \
  "$work/codepage-1251.txt" "--codepage 1252" --codepage 1252
run_with_settings "settings --codepage 1251" "$work/settings-codepage" "$work/codepage-1251.txt" "--codepage 1251"

# A line the settings file cannot take: status 2, the file and the line named,
# and nothing written on the card.
rm -rf "$work/settings-run"
cp -r "$work/settings-m4a/enca" "$work/settings-run"
printf -- '# mine\r\n--read-m4a\r\n--bogus\r\n' >"$work/settings-run/sonivar-zazi.txt"
start_from_card en_US.UTF-8 "$work/settings-run"
[ "$status" -eq 2 ] || fail "a bad settings line: exit status $status"
printf 'sonivar-zazi: settings file "S:\\sonivar-zazi.txt", line 3 "--bogus": unknown option "--bogus"\r\n' |
  cmp -s - <(head -n 1 "$work/err") || fail "a bad settings line: standard error: $(cat "$work/err")"
[ ! -e "$work/settings-run/iTunes" ] || fail "a bad settings line: a database folder was made"

# A song whose path has 270 characters, mobile\ and four folders of 60 letters
# (the system refuses a path of more than 260 to some of its calls): it gets
# its row, the same as the Linux program gives it.
card=$work/long-path
long_folder=$card/mobile
for letter in a b c d; do long_folder+=/$(printf "$letter%.0s" $(seq 60)); done
mkdir -p "$long_folder"
LC_ALL=en_US.UTF-8 "$wine" "$build/tests/make-windows-card.exe" --song "$work/song.mp3"
mv "$work/song.mp3" "$long_folder/Long - Songs.mp3"
song_path="S:${long_folder#"$card"}/Long - Songs.mp3"
song_path=${song_path//\//\\}
[ "${#song_path}" -eq 270 ] || fail "long path: the song's path has ${#song_path} characters, not 270"
cp -r "$card" "$work/linux-long-path"
start_from_card en_US.UTF-8 "$card"
[ "$status" -eq 0 ] || fail "long path: exit status $status: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "long path: standard error: $(cat "$work/err")"
grep -qxF "$song_path"$'\r' "$work/out" || fail "long path: the song is not listed: $(cat "$work/out")"
grep -q $'^Complete! Total: 1 files.\r$' "$work/out" || fail "long path: transcript: $(cat "$work/out")"
if [ -x "$linux_build/src/sonivar-zazi" ]; then
  "$linux_build/src/sonivar-zazi" --codepage 1252 "$work/linux-long-path" </dev/null >/dev/null
  cmp "$card/iTunes/iTunes_Control/iTunes/iTunesDB" "$work/linux-long-path/iTunes/iTunes_Control/iTunes/iTunesDB" ||
    fail "long path: the database differs from the Linux program's"
fi

# Started from the system drive C: with no argument, the program looks for the
# card among the removable drives: Wine reports S: and T: as removable once its
# drive table calls them "floppy". Its mount manager reads that table and the
# drive letters when it starts: Wine's services start again, away from every
# output; later runs only change where the letters lead.
mkdir -p "$work/player/mobile" "$work/second/ITUNES" "$work/camera/DCIM"
printf '%400s' '' >"$work/player/mobile/Band - Song.mp3"
rm -f "$drive" "$second_drive" "$data_drive"
ln -s "$work/player" "$drive"
ln -s "$work/camera" "$second_drive"
# A fixed data drive with a download folder: no card, whatever it holds.
mkdir -p "$work/data/Downloads" "$work/data/iTunes/Music"
ln -s "$work/data" "$data_drive"
for letter in s t; do "$wine" reg add "$drives_key" /v "$letter:" /d floppy /f </dev/null >/dev/null; done
"$wineserver" -k || true
"$wineserver" -w || true
"$wineserver" -p </dev/null >/dev/null 2>&1 || true
LC_ALL=en_US.UTF-8 "$wine" wineboot </dev/null >/dev/null 2>&1 || true
cp "$build/src/sonivar-zazi.exe" "$searching_copy"
run_from_system_drive() {
  status=0
  (cd "$WINEPREFIX/drive_c" && LC_ALL=en_US.UTF-8 "$wine" 'C:\sonivar-zazi-search-test.exe' </dev/null \
    >"$work/out" 2>"$work/err") || status=$?
  runs=$((runs + 1))
}
point_drive() { rm -f "$1"; ln -s "$2" "$1"; }

# S: a card, T: a removable drive without player folders.
run_from_system_drive
[ "$status" -eq 0 ] || fail "one removable card: exit status $status: $(cat "$work/err")"
[ "$(head -n 1 "$work/out")" = $'Card: S:\\\r' ] || fail "one removable card: first line $(head -n 1 "$work/out" | od -c)"
[ -f "$work/player/iTunes/iTunes_Control/iTunes/iTunesDB" ] || fail "one removable card: no database written"

# Started from the fixed drive D: (a download folder, beside a desktop library's
# iTunes folder) with the card S: present: that drive does not look like a card,
# so the card is searched for and found, and nothing is written on D:.
cp "$build/src/sonivar-zazi.exe" "$work/data/Downloads/sonivar-zazi.exe"
status=0
(cd "$work/data/Downloads" && LC_ALL=en_US.UTF-8 "$wine" 'D:\Downloads\sonivar-zazi.exe' </dev/null \
  >"$work/out" 2>"$work/err") || status=$?
runs=$((runs + 1))
[ "$status" -eq 0 ] || fail "from a fixed drive: exit status $status: $(cat "$work/err")"
[ "$(head -n 1 "$work/out")" = $'Card: S:\\\r' ] || fail "from a fixed drive: first line $(head -n 1 "$work/out" | od -c)"
[ ! -e "$work/data/iTunes/iTunes_Control" ] || fail "from a fixed drive: a database was written on D:"

point_drive "$second_drive" "$work/second"
run_from_system_drive
[ "$status" -eq 2 ] || fail "two removable cards: exit status $status"
printf 'sonivar-zazi: several cards are mounted; name one:\r\nS:\\\r\nT:\\\r\n' >"$work/expected"
cmp -s "$work/expected" "$work/err" || fail "two removable cards: standard error: $(cat "$work/err")"
[ ! -e "$work/second/iTunes" ] || fail "two removable cards: a database was written"

point_drive "$drive" "$work/camera"
point_drive "$second_drive" "$work/camera"
run_from_system_drive
[ "$status" -eq 2 ] || fail "removable drives without player folders: exit status $status"
grep -q '^sonivar-zazi: the program is not on a card, and no mounted FAT or exFAT card holds' "$work/err" ||
  fail "removable drives without player folders: standard error: $(cat "$work/err")"
[ ! -e "$work/camera/iTunes" ] || fail "removable drives without player folders: a database was written"

if [ "$failures" -gt 0 ]; then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "Windows card runs: $runs passed, 0 failed"
