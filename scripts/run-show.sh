#!/usr/bin/env bash
# Plays the show (the windowed build) from build/data, where the build puts
# demo.taa and kvor.mp3. Extra arguments go to the program (and so to GLUT).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
show="$top/build/velmora_window"
[ -x "$show" ] || { echo "error: $show is missing; run ./velmora.sh build" >&2; exit 1; }
cd "$top/build/data" 2>/dev/null || { echo "error: build/data is missing; run ./velmora.sh build" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  echo "error: no display (DISPLAY is not set): the show opens a 640 x 480 window on an X display." >&2
  echo "       Run it from a desktop session, or under a virtual one: xvfb-run -a $0" >&2
  exit 1
fi
exec "$show" "$@"
