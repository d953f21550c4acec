#!/usr/bin/env bash
# bench_web.sh [BUILD_DIR]: the show in a web page (build-web/site, made by
# scripts/web-build.sh), served from a local server to headless Chromium:
#   - download size of the site, and the music's share;
#   - load time: navigation to the title card's Start button being ready
#     (program, data and the decoded music in the page), median of 5 loads
#     in fresh browser contexts;
#   - frames per second at show_fps's six music positions, in the page
#     (Chromium with SwiftShader, and with Mesa's llvmpipe through ANGLE)
#     beside the native show on llvmpipe (bench/show's show_fps) at the same
#     positions, in one run, as ratios; in virtual time (with each frame's
#     time split into the program, its WebGL calls and the browser) and in
#     real time with the music from start-at at each position; and the
#     drawing itself, forced by a one-pixel read at the end of each frame,
#     against the native frame time.
# VELMORA_WEB_BASELINE=SITE measures another build of the site in the same
# run (before and after a change, under the same load).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
site=$top/build-web/site
[ -f "$site/index.html" ] || { echo "bench_web: no $site: run scripts/web-build.sh first" >&2; exit 1; }
cmake --build "$build" --target show_fps >/dev/null
cd "$top/web"
exec node bench/bench-web.mjs "$site" "$build" ${VELMORA_WEB_BASELINE:+"$VELMORA_WEB_BASELINE"}
