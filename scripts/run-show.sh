#!/usr/bin/env bash
# Plays the show (the windowed build) from build/data, where the build puts
# demo.taa and kvor.mp3. Extra arguments go to the program (and so to GLUT).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
show="$top/build/velmora_window"
[ -x "$show" ] || { echo "error: $show is missing; run ./velmora.sh build" >&2; exit 1; }
cd "$top/build/data" 2>/dev/null || { echo "error: build/data is missing; run ./velmora.sh build" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  # No display: render the show to a video in the build folder instead
  # (velmora-capture starts its own Xvfb and plays the music in virtual time).
  capture="$top/build/tools/velmora-capture/velmora-capture"
  video="$top/build/velmora-show.mp4"
  [ -x "$capture" ] || { echo "error: no display, and $capture is missing; run ./velmora.sh build" >&2; exit 1; }
  echo "No display (DISPLAY is not set): rendering the show to a video instead of playing it."
  echo "Every one of its about 6950 frames is drawn by Mesa's software renderer: this takes minutes."
  "$capture" --video "$video"
  echo "The video of the show is in $video (H.264 and AAC; play it with any video player)."
  exit 0
fi
exec "$show" "$@"
