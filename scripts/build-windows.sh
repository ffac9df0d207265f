#!/usr/bin/env bash
# Cross-compiles the Windows program and its tests with MinGW-w64, installing
# what is missing (MinGW-w64, Wine, the GoogleTest source) first.
# Usage: scripts/build-windows.sh [BUILD-DIR] [extra cmake options...]
# The program is BUILD-DIR/src/sonivar-zazi.exe; scripts/test-windows.sh runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
shift || true
# A relative BUILD-DIR is taken below the source tree, an absolute one as it is.
case $build in /*) ;; *) build=$PWD/$build ;; esac
jobs=$(nproc)

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || missing+=(wine wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v cmake >/dev/null || missing+=(cmake)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
gtest_prefix=$build/googletest-install
# GoogleTest for MinGW, from Debian's source, once per build folder.
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build "$build/googletest" -j"$jobs" >/dev/null
  cmake --install "$build/googletest" >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$gtest_prefix" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j"$jobs"
ls -l "$build/src/sonivar-zazi.exe"
