#!/usr/bin/env bash
# scripts/windows-zip.sh: makes the Windows release build/velmora-VERSION-
# windows-x86_64.zip from the Windows build (build-windows/: scripts/
# windows-build.sh) and the native release files (the screenshot: the
# target velmora_release_files). One folder, velmora-VERSION-windows-x86_64/:
# the three programs, taa.exe, velmora-play.exe, velmora-rehearse.exe, the
# data beside them,
# INFO.txt (Windows line endings) and screenshot.png.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
shot_at=$(sed -n 's/^set(VELMORA_SCREENSHOT_AT \([0-9]*\).*/\1/p' cmake/Packaging.cmake)
name=velmora-$version-windows-x86_64
files=(velmora_window.exe velmora_full32.exe velmora_full16.exe taa.exe velmora-play.exe velmora-rehearse.exe
  demo.taa kvor.mp3)
for f in "${files[@]}"; do
  [ -f "build-windows/$f" ] || { echo "windows-zip: no build-windows/$f: run scripts/windows-build.sh" >&2; exit 1; }
done
shot=build/packaging/release/screenshot.png
[ -f "$shot" ] || { echo "windows-zip: no $shot: build the target velmora_release_files" >&2; exit 1; }
stage=$(mktemp -d /tmp/velmora-zip-XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for f in "${files[@]}"; do cp "build-windows/$f" "$stage/$name/"; done
x86_64-w64-mingw32-strip "$stage/$name"/*.exe
cp "$shot" "$stage/$name/screenshot.png"
sed -e "s/@VERSION@/$version/" -e "s/@SCREENSHOT_AT@/$shot_at/" -e 's/$/\r/' \
  packaging/INFO-windows.txt.in >"$stage/$name/INFO.txt"
rm -f "build/$name.zip"
(cd "$stage" && zip -q -r -X "$top/build/$name.zip" "$name")
echo "build/$name.zip"
