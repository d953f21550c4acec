#!/usr/bin/env bash
# scripts/windows-build.sh: cross-builds the Windows programs into
# build-windows/ (velmora_window.exe, velmora_full32.exe, velmora_full16.exe,
# taa.exe, velmora-play.exe, velmora-rehearse.exe, the test program
# velmora-frames.exe, the show's data beside them). Needs the native build's data folder (build/data:
# ./velmora.sh build makes it) and the MinGW-w64 compilers; builds freeglut
# and libmpg123 from Debian's source packages first, once
# (scripts/windows-deps.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v x86_64-w64-mingw32-g++-posix >/dev/null || {
  echo "windows-build: x86_64-w64-mingw32-g++-posix not found (Debian package g++-mingw-w64-x86-64-posix)" >&2; exit 1; }
for f in demo.taa kvor.mp3; do
  [ -f build/data/$f ] || { echo "windows-build: no build/data/$f: run ./velmora.sh build first" >&2; exit 1; }
done
jobs=${VELMORA_JOBS:-$(nproc)}
scripts/windows-deps.sh build-windows/third-party
cmake -S windows -B build-windows -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DVELMORA_WINDOWS_PREFIX="$top/build-windows/third-party" -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_WERROR=ON -DVELMORA_DATA_DIR="$top/build/data" >/dev/null
cmake --build build-windows -j"$jobs"
