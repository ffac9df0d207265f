#!/usr/bin/env bash
# Makes the release archives in dist/:
#   sonivar-zazi-<version>-linux-x86_64.tar.gz    the program, its man page, the README
#   sonivar-zazi-<version>-windows-x86_64.zip     the same for Windows, when WINDOWS-BUILD-DIR
#                                                  holds sonivar-zazi.exe (skipped otherwise)
# Usage: scripts/package.sh [BUILD-DIR] [WINDOWS-BUILD-DIR]
# (sonivar-zazi.exe is looked for in WINDOWS-BUILD-DIR and in its src/ folder.)
# BUILD-DIR (default build-release) is configured as a Release build and built;
# WINDOWS-BUILD-DIR defaults to build-windows.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
windows_build=${2:-build-windows}
version=$(sed -n 's/^project(SonivarZazi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
mkdir -p dist
dist=$(pwd)/dist

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSONIVAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sonivar-zazi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
linux=sonivar-zazi-$version-linux-x86_64
cmake --install "$build" --prefix "$stage/install" >/dev/null
mkdir -p "$stage/$linux"
cp "$stage/install/bin/sonivar-zazi" docs/sonivar-zazi.1 README.md "$stage/$linux/"
tar -C "$stage" -czf "$dist/$linux.tar.gz" --owner=0 --group=0 "$linux"
echo "made dist/$linux.tar.gz"

exe=""
for candidate in "$windows_build/sonivar-zazi.exe" "$windows_build/src/sonivar-zazi.exe"; do
  [ -f "$candidate" ] && { exe=$candidate; break; }
done
if [ -n "$exe" ]; then
  windows=sonivar-zazi-$version-windows-x86_64
  mkdir -p "$stage/$windows"
  cp "$exe" docs/sonivar-zazi.1 README.md "$stage/$windows/"
  rm -f "$dist/$windows.zip"
  (cd "$stage" && cmake -E tar cf "$dist/$windows.zip" --format=zip "$windows")
  echo "made dist/$windows.zip"
else
  echo "no Windows archive: $windows_build/sonivar-zazi.exe does not exist (build it with scripts/build-windows.sh)"
fi
