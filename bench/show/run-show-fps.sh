#!/usr/bin/env bash
# run-show-fps.sh [BUILD_DIR] [FRAMES]: runs show_fps on its own 24-bit
# 640 x 480 Xvfb (Mesa's software renderer). LP_NUM_THREADS is passed on, so
# LP_NUM_THREADS=1 measures one rendering thread.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
exec xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" "$build/bench/show/show_fps" "${2:-300}"
