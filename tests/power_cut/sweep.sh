#!/usr/bin/env bash
# Power-cut sweep: runs the program on a small card behind powercut.py (a FUSE
# file system that keeps what would survive a power cut), cuts the power after
# every request the run makes in turn, and checks each card as it comes back:
#   - the database is byte for byte the old one or the new one (or absent where
#     there was none);
#   - nothing else changed, except the kept rows beside the database
#     (sonivar-zazi.cache), temporary files of the database's and the cache's own
#     patterns, and the database folders;
#   - a run that exited 0 left the NEW database;
#   - a second run on the card as it came back, with its power on, writes the
#     NEW database: whatever the cut left of the kept rows (none, the old ones,
#     a cache that no longer matches the database) costs reading, never a row.
# Every cut point runs under --names durable and landed, each with --unsynced
# empty and garbage, on three cards: one with an old database, one without the
# database folders, one with a stale temporary file beside an old database.
#   tests/power_cut/sweep.sh PROGRAM [POWERCUT]
# POWERCUT defaults to ../shared/tools/powercut.py beside the clone. Needs
# /dev/fuse, fusermount and python3-fusepy (Debian: fuse, libfuse2, python3-fusepy).
# Exit status 0 only when every image passed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:?usage: sweep.sh PROGRAM [POWERCUT]}")
powercut=$(realpath "${2:-$here/../../../shared/tools/powercut.py}")
# The FUSE binding belongs to the system's Python, whatever python3 comes first in PATH.
python=/usr/bin/python3

[ -e /dev/fuse ] || { echo "power-cut sweep: FAILED: /dev/fuse is absent, the card model cannot be mounted" >&2; exit 1; }
command -v fusermount >/dev/null || { echo "power-cut sweep: FAILED: fusermount is missing (package fuse)" >&2; exit 1; }
"$python" -c 'import fusepy' 2>/dev/null || "$python" -c 'import fuse' 2>/dev/null ||
  { echo "power-cut sweep: FAILED: $python has no FUSE binding (package python3-fusepy)" >&2; exit 1; }
[ -f "$powercut" ] || { echo "power-cut sweep: FAILED: no $powercut" >&2; exit 1; }

work=$(mktemp -d)
mount=$work/mount
mkdir -p "$mount"
server=
cleanup() {
  mountpoint -q "$mount" 2>/dev/null && fusermount -u "$mount" 2>/dev/null || true
  [ -n "$server" ] && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

db_folder=iTunes/iTunes_Control/iTunes
db=$db_folder/iTunesDB

# The music of every card: three small files (texts from their names).
add_music() {
  mkdir -p "$1/mobile"
  printf 'not really audio, but named like it' >"$1/mobile/Band - Song.m4a"
  printf 'ID3' >"$1/mobile/Кино - Звезда.mp3"
  head -c 3000 /dev/zero >"$1/Artist - Title.mp3"
}

# Template cards, each with the database the run must leave (new.db) and the one
# it may keep (old.db, absent when the card has none).
make_templates() {
  local name card
  for name in old_database no_database_folders stale_temporary; do
    card=$work/templates/$name/card
    mkdir -p "$card"
    add_music "$card"
  done
  # The old database is a real one, of the card before its last file came.
  for name in old_database stale_temporary; do
    card=$work/templates/$name/card
    mv "$card/Artist - Title.mp3" "$work/held.mp3"
    "$program" "$card" </dev/null >/dev/null
    mv "$work/held.mp3" "$card/Artist - Title.mp3"
    cp "$card/$db" "$work/templates/$name/old.db"
  done
  card=$work/templates/stale_temporary/card
  printf 'left by a run cut off long ago' >"$card/$db.tmp-0a1b2c3d4z"
  touch -d '3 hours ago' "$card/$db.tmp-0a1b2c3d4z"
  for name in old_database no_database_folders stale_temporary; do
    cp -a "$work/templates/$name/card" "$work/scratch"
    "$program" "$work/scratch" </dev/null >/dev/null
    cp "$work/scratch/$db" "$work/templates/$name/new.db"
    rm -rf "$work/scratch"
  done
}

# Mounts CARD through powercut.py with the given options, runs the program on
# the mount and unmounts. Sets run_status (the program's exit status) and
# server_output (what powercut.py printed on standard output).
run_behind_powercut() {
  local card=$1
  shift
  "$python" "$powercut" "$card" "$mount" "$@" >"$work/server.out" 2>"$work/server.err" &
  server=$!
  for _ in $(seq 200); do mountpoint -q "$mount" && break; sleep 0.05; done
  if ! mountpoint -q "$mount"; then
    echo "power-cut sweep: FAILED: the card model did not mount:" >&2
    cat "$work/server.err" >&2
    exit 1
  fi
  run_status=0
  timeout 60 "$program" "$mount" </dev/null >"$work/run.out" 2>"$work/run.err" || run_status=$?
  fusermount -u "$mount"
  wait "$server"
  server=
  server_output=$(cat "$work/server.out")
}

# Every file of a tree (relative paths, sorted), and every folder marked by a trailing "/".
tree_listing() { (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n' | LC_ALL=C sort); }

is_temporary_name() { [[ $1 =~ ^(iTunesDB|sonivar-zazi\.cache)\.tmp-[0-9a-z]{10}$ ]]; }
kept_rows=$db_folder/sonivar-zazi.cache

# Checks one image against its template; prints the faults found (nothing when it passed).
check_image() {
  local template=$1 image=$2 status=$3
  local had_old=no
  [ -f "$template/old.db" ] && had_old=yes
  if [ -f "$image/$db" ]; then
    if cmp -s "$image/$db" "$template/new.db"; then
      :
    elif [ $had_old = yes ] && cmp -s "$image/$db" "$template/old.db"; then
      [ "$status" -eq 0 ] && echo "the run exited 0 but the card holds the OLD database"
    else
      echo "the database is neither the old nor the new one ($(stat -c %s "$image/$db") bytes)"
    fi
  elif [ $had_old = yes ]; then
    echo "the database is gone"
  elif [ "$status" -eq 0 ]; then
    echo "the run exited 0 but the card holds no database"
  fi
  case $status in 0 | 1) ;; *) echo "the program ended with status $status" ;; esac
  # Everything else: as it was, but for temporary files and the database folders.
  local entry
  while IFS= read -r entry; do
    case $entry in
      "$db" | "$kept_rows") ;;
      iTunes/ | iTunes/iTunes_Control/ | "$db_folder"/) ;;  # made by the run
      "$db_folder"/*) is_temporary_name "${entry#"$db_folder"/}" || echo "unexpected file: $entry" ;;
      */) [ -d "$template/card/$entry" ] || echo "unexpected folder: $entry" ;;
      *) if [ ! -f "$template/card/$entry" ]; then
           echo "unexpected file: $entry"
         elif ! cmp -s "$template/card/$entry" "$image/$entry"; then
           echo "changed: $entry"
         fi ;;
    esac
  done < <(tree_listing "$image")
  while IFS= read -r entry; do
    case $entry in
      "$db" | "$kept_rows") ;;
      "$db_folder"/*) is_temporary_name "${entry#"$db_folder"/}" || [ -e "$image/$entry" ] || echo "gone: $entry" ;;
      *) [ -e "$image/$entry" ] || echo "gone: $entry" ;;
    esac
  done < <(tree_listing "$template/card")
  # The run after the cut, with the power back: the new database, whatever
  # the kept rows are.
  if ! "$program" "$image" </dev/null >"$work/rerun.out" 2>"$work/rerun.err"; then
    echo "a second run failed: $(head -c 300 "$work/rerun.err")"
  elif ! cmp -s "$image/$db" "$template/new.db"; then
    echo "a second run wrote a database other than the new one"
  fi
  return 0
}

make_templates
scenarios=0 cut_points=0 images=0 failures=0
for name in old_database no_database_folders stale_temporary; do
  template=$work/templates/$name
  scenarios=$((scenarios + 1))
  rm -rf "$work/card" && cp -a "$template/card" "$work/card"
  run_behind_powercut "$work/card" --count-only
  count=$server_output
  [[ $count =~ ^[0-9]+$ ]] || { echo "power-cut sweep: FAILED: no request count from powercut.py" >&2; exit 1; }
  scenario_failures=0
  for cut in $(seq "$count"); do
    cut_points=$((cut_points + 1))
    for names in durable landed; do
      for unsynced in empty garbage; do
        rm -rf "$work/card" "$work/image" && cp -a "$template/card" "$work/card"
        run_behind_powercut "$work/card" --cut-after "$cut" --image "$work/image" --names "$names" --unsynced "$unsynced"
        images=$((images + 1))
        faults=$(check_image "$template" "$work/image" "$run_status")
        if [ -n "$faults" ]; then
          failures=$((failures + 1))
          scenario_failures=$((scenario_failures + 1))
          echo "FAIL $name, cut after $(sed -n 's/^powercut: power cut after request //p' "$work/server.err")," \
               "--names $names --unsynced $unsynced, exit status $run_status:"
          sed 's/^/    /' <<<"$faults"
        fi
      done
    done
  done
  echo "$name: $count requests, $((count * 4)) images, $scenario_failures failures"
done
echo "power-cut sweep: $scenarios scenarios, $cut_points cut points, $images images, $failures failures"
[ "$failures" -eq 0 ]
