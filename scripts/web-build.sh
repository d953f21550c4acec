#!/usr/bin/env bash
# scripts/web-build.sh: builds the show for a web page into build-web/site/.
# Needs the native build's data folder (build/data: ./velmora.sh build makes
# it), Debian's emscripten and the npm packages of web/package-lock.json.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v emcmake >/dev/null || { echo "web-build: emcmake not found (Debian package emscripten)" >&2; exit 1; }
command -v npm >/dev/null || { echo "web-build: npm not found" >&2; exit 1; }
for f in demo.taa kvor.mp3; do
  [ -f build/data/$f ] || { echo "web-build: no build/data/$f: run ./velmora.sh build first" >&2; exit 1; }
done
# Emscripten's JavaScript tools need Debian's node modules; the node on the
# path may be another build that does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
jobs=${VELMORA_JOBS:-$(nproc)}
emcmake cmake -S web -B build-web -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
  -DVELMORA_DATA_DIR="$top/build/data" >/dev/null
cmake --build build-web -j"$jobs"
