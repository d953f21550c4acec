#!/usr/bin/env bash
# run-show-fps.sh [BUILD_DIR] [FRAMES [DATA_DIR|- [SECONDS]]]: runs show_fps on its own 24-bit
# 640 x 480 Xvfb (Mesa's software renderer). LP_NUM_THREADS is passed on, so
# LP_NUM_THREADS=1 measures one rendering thread.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
exec "$top/tests/with-xvfb.sh" 24 "$build/bench/show/show_fps" "${2:-300}" "${@:3}"
