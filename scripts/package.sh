#!/usr/bin/env bash
# Makes the release archives in dist/, and checks what they hold:
#   sonivar-zazi-<version>-linux-x86_64.tar.gz    the program, its man page, README.md and
#                                                  the docs/*.md files README.md links
#   sonivar-zazi-<version>-windows-x86_64.zip     sonivar-zazi.exe, README.txt (plain text
#                                                  for Windows users) and the sample settings
#                                                  file sonivar-zazi.txt (every option
#                                                  commented out), both with CR LF line ends,
#                                                  when WINDOWS-BUILD-DIR holds sonivar-zazi.exe
# Both hold xxhash-LICENSE.txt: the program carries xxHash, whose licence asks
# that a binary come with its notice.
# Usage: scripts/package.sh [BUILD-DIR] [WINDOWS-BUILD-DIR]
# (sonivar-zazi.exe is looked for in WINDOWS-BUILD-DIR and in its src/ folder.)
# BUILD-DIR (default build-release) is configured as a Release build and built;
# WINDOWS-BUILD-DIR defaults to build-windows. Relative folders are taken below
# the source tree. An archive that does not hold exactly its files, whose
# README.md links a file it lacks, or whose README.txt is not plain CR LF text
# (or sonivar-zazi.txt not CR LF text that the program takes and that sets
# nothing), fails the packaging and is removed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
windows_build=${2:-build-windows}
version=$(sed -n 's/^project(SonivarZazi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
mkdir -p dist
dist=$(pwd)/dist

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Fails the packaging: the archive is removed.
reject() {
  local archive=$1
  shift
  rm -f "$archive"
  echo "package.sh: $(basename "$archive") rejected: $*" >&2
  exit 1
}

# The archive holds exactly the listed files (folders aside), in any order.
check_contents() {
  local archive=$1
  shift
  local held expected
  held=$(cd "$stage" && cmake -E tar tf "$archive" | grep -v '/$' | sort)
  expected=$(printf '%s\n' "$@" | sort)
  [ "$held" = "$expected" ] || reject "$archive" "it holds" $'\n'"$held"$'\n'"instead of"$'\n'"$expected"
}

# Text for Windows: not empty, and every line ends with CR LF.
check_crlf_text() {
  local archive=$1 text=$2
  [ -s "$text" ] || reject "$archive" "$(basename "$text") is empty"
  [ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
    reject "$archive" "$(basename "$text") does not end with CR LF"
  local bad
  bad=$(LC_ALL=C grep -n -v $'\r$' "$text" | head -3) || true
  [ -z "$bad" ] || reject "$archive" "$(basename "$text") has lines without CR LF:"$'\n'"$bad"
}

# Plain text for Windows: CR LF lines, and no Markdown markup (headings,
# underlines, code, emphasis, links, tables) stands in it.
check_windows_text() {
  local archive=$1 text=$2
  check_crlf_text "$archive" "$text"
  local bad
  bad=$(LC_ALL=C grep -n -E $'^ {0,3}#|```|`|\\*\\*|__|\\]\\(|^ *\\||^(=+|-{3,})\r$' "$text" | head -3) || true
  [ -z "$bad" ] || reject "$archive" "$(basename "$text") has Markdown markup:"$'\n'"$bad"
}

# The sample settings file: the Linux program, run on a card that holds it and
# nothing else, takes it and shows no settings line (every option commented out).
check_sample_settings() {
  local archive=$1 sample=$2 card
  card=$(mktemp -d -p "$stage")
  cp "$sample" "$card/sonivar-zazi.txt"
  local out
  out=$("$build/src/sonivar-zazi" "$card" </dev/null 2>&1) || reject "$archive" "the program refuses sonivar-zazi.txt: $out"
  ! grep -q '^Settings from' <<<"$out" || reject "$archive" "sonivar-zazi.txt sets options: $out"
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSONIVAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sonivar-zazi
linux=sonivar-zazi-$version-linux-x86_64
cmake --install "$build" --prefix "$stage/install" >/dev/null
mkdir -p "$stage/$linux"
cp "$stage/install/bin/sonivar-zazi" docs/sonivar-zazi.1 README.md "$stage/$linux/"
# The documents README.md links, at the same places below it.
linked_docs=$(grep -o '](docs/[^)#]*' README.md | sed 's/^](//' | sort -u)
mkdir -p "$stage/$linux/docs"
for doc in $linked_docs; do cp "$doc" "$stage/$linux/docs/"; done
cp third_party/xxhash/LICENSE "$stage/$linux/xxhash-LICENSE.txt"
tar -C "$stage" -czf "$dist/$linux.tar.gz" --owner=0 --group=0 "$linux"
# shellcheck disable=SC2086  # one name a word
check_contents "$dist/$linux.tar.gz" "$linux/sonivar-zazi" "$linux/sonivar-zazi.1" "$linux/README.md" \
  "$linux/xxhash-LICENSE.txt" $(printf "$linux/%s\n" $linked_docs)
# Every file README.md links lies in the archive.
while read -r target; do
  [ -e "$stage/$linux/$target" ] || reject "$dist/$linux.tar.gz" "README.md links $target, which it does not hold"
done < <(grep -o '](\([^)#]*\)' README.md | sed 's/^](//' | grep -v -e '^$' -e '://' | sort -u)
echo "made dist/$linux.tar.gz"

exe=""
for candidate in "$windows_build/sonivar-zazi.exe" "$windows_build/src/sonivar-zazi.exe"; do
  [ -f "$candidate" ] && { exe=$candidate; break; }
done
if [ -n "$exe" ]; then
  windows=sonivar-zazi-$version-windows-x86_64
  mkdir -p "$stage/$windows"
  cp "$exe" "$stage/$windows/"
  # The text is kept with LF line ends; Windows users get CR LF.
  sed 's/\r$//; s/$/\r/' docs/README-windows.txt >"$stage/$windows/README.txt"
  sed 's/\r$//; s/$/\r/' docs/sonivar-zazi.txt >"$stage/$windows/sonivar-zazi.txt"
  sed 's/\r$//; s/$/\r/' third_party/xxhash/LICENSE >"$stage/$windows/xxhash-LICENSE.txt"
  rm -f "$dist/$windows.zip"
  (cd "$stage" && cmake -E tar cf "$dist/$windows.zip" --format=zip "$windows")
  check_contents "$dist/$windows.zip" "$windows/sonivar-zazi.exe" "$windows/README.txt" "$windows/sonivar-zazi.txt" \
    "$windows/xxhash-LICENSE.txt"
  mkdir "$stage/unpacked"
  (cd "$stage/unpacked" && cmake -E tar xf "$dist/$windows.zip")
  check_windows_text "$dist/$windows.zip" "$stage/unpacked/$windows/README.txt"
  check_crlf_text "$dist/$windows.zip" "$stage/unpacked/$windows/sonivar-zazi.txt"
  check_sample_settings "$dist/$windows.zip" "$stage/unpacked/$windows/sonivar-zazi.txt"
  echo "made dist/$windows.zip"
else
  echo "no Windows archive: $windows_build/sonivar-zazi.exe does not exist (build it with scripts/build-windows.sh)"
fi
