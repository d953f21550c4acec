#!/usr/bin/env bash
# Plays the show from build/data. Until the show exists: plays the music.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/build/data" 2>/dev/null || { echo "error: build/data is missing; run ./velmora.sh build" >&2; exit 1; }
exec "$top/build/tools/velmora-play/velmora-play" kvor.mp3
