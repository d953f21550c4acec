#!/usr/bin/env bash
# bench_star_field.sh BUILD_DIR [SECONDS]
# Frames per second of the star field (2000 + 100 + 100 particles with their
# texture uploads) in a 640 x 480 window on a private Xvfb with Mesa's
# software renderer.
set -euo pipefail
build=${1:?usage: bench_star_field.sh BUILD_DIR [SECONDS]}
exec xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" \
  "$build/bench/particles/star_field_fps" "${2:-5}"
