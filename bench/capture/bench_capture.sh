#!/usr/bin/env bash
# bench_capture.sh [BUILD_DIR] [FPS]
# Captures the whole show at 640 x 480 (default 60 frames per second) to a
# video in BUILD_DIR/bench/capture/, with the capture's statistics, then
# prints: capture speed (frames run per wall second, encoding included), the
# render time per frame by schedule window (onDisplay until the frame is read
# back) and the time to hand each frame to the encoder, and the video's
# duration, streams and frame count from ffprobe.
# Data: BUILD_DIR/data (the show's own); without it, the capture test's data
# folder (BUILD_DIR/tests/capture/capture-data, made by running capture_test).
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
fps=${2:-60}
tool="$build/tools/velmora-capture/velmora-capture"
[ -x "$tool" ] || { echo "error: $tool is missing; build first" >&2; exit 1; }
data="$build/data"
if [ ! -f "$data/demo.taa" ] || [ ! -f "$data/kvor.mp3" ]; then
  data="$build/tests/capture/capture-data"
  [ -f "$data/demo.taa" ] || { echo "error: no data folder (build the content, or run capture_test once)" >&2; exit 1; }
  echo "note: $build/data is missing; measuring on the capture test's data folder"
fi
out="$build/bench/capture"
mkdir -p "$out"
video="$out/show.mp4"
stats="$out/stats.tsv"
echo "capture of the whole show at 640x480, $fps fps, from $data"
start=$(date +%s.%N)
"$tool" --quiet --data "$data" --fps "$fps" --video "$video" --stats "$stats" > "$out/capture.log" 2>&1 \
  || { tail -5 "$out/capture.log" >&2; exit 1; }
end=$(date +%s.%N)
grep "^#" "$stats"
awk -v s="$start" -v e="$end" 'BEGIN { printf "process wall time %.1f s (start-up, encoding and muxing included)\n", e - s }'
echo
column -t -s $'\t' < <(grep -v "^#" "$stats")
echo
echo "ffprobe $video:"
ffprobe -v error -count_packets \
  -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_packets,sample_rate,channels:format=duration \
  -of compact=p=0 "$video"
