#!/usr/bin/env bash
# bench_windows.sh [BUILD_DIR]: the Windows build (build-windows/, made by
# scripts/windows-build.sh) against the native one, in one run:
#   - frames per second of the show at show_fps's six music positions
#     (frame_rate, the same source built for both; the Windows program under
#     Wine on its own Xvfb, the native one on its own), and the ratio;
#   - start-up to the first frame: as the program measures it (from its
#     process's creation) and from the command's launch to the program's
#     first line (Wine's own start included);
#   - the size of the Windows release zip (./velmora.sh package makes it).
# The figures move with the machine's load: it is printed before each part.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
win=$top/build-windows
frames=${VELMORA_BENCH_FRAMES:-100}
[ -f "$win/frame_rate.exe" ] || { echo "bench_windows: no $win/frame_rate.exe: run scripts/windows-build.sh first" >&2; exit 1; }
cmake --build "$build" --target frame_rate >/dev/null
export VELMORA_WINE_PREFIX=${VELMORA_WINE_PREFIX:-$build/tests/windows/wine-prefix}
work=$(mktemp -d /tmp/velmora-bench-windows-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$win/frame_rate.exe" "$build/data/demo.taa" "$build/data/kvor.mp3" "$work/"

# run NAME COMMAND...: runs COMMAND in $work, its output in $work/NAME.txt,
# and says how long from the launch to its first line.
run() {
  local name=$1; shift
  local start; start=$(date +%s.%N)
  (cd "$work" && "$@") >"$work/$name.txt" 2>"$work/$name.err" &
  local pid=$!
  while kill -0 $pid 2>/dev/null && ! [ -s "$work/$name.txt" ]; do sleep 0.02; done
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f\n", b - a }' >"$work/$name.launch"
  wait $pid || { cat "$work/$name.err" >&2; echo "bench_windows: $name failed" >&2; exit 1; }
}
echo "load before the native run: $(uptime | sed 's/.*load average: //')"
run native "$top/tests/with-xvfb.sh" 24 "$build/bench/windows/frame_rate" "$frames"
echo "load before the Windows run: $(uptime | sed 's/.*load average: //')"
run windows "$top/tests/windows/with-wine.sh" bash -c "\"\$WINE\" frame_rate.exe $frames"
echo "load after: $(uptime | sed 's/.*load average: //')"
echo
echo "| | native | Windows under Wine | Windows / native |"
echo "|---|---|---|---|"
startup() { sed -n 's/^start-up to the first frame: \([0-9.]*\) s.*/\1/p' "$work/$1.txt"; }
printf '| start-up to the first frame, as the program measures it (s) | %s | %s | |\n' "$(startup native)" "$(startup windows | tr -d '\r')"
printf '| launch to the first line, Xvfb and Wine server start included (s) | %s | %s | |\n' \
  "$(cat "$work/native.launch")" "$(cat "$work/windows.launch")"
paste <(sed -n 's/^at \([0-9.]*\) s: \([0-9.]*\) frames.*/\1 \2/p' "$work/native.txt") \
      <(tr -d '\r' <"$work/windows.txt" | sed -n 's/^at \([0-9.]*\) s: \([0-9.]*\) frames.*/\2/p') |
  awk '{ printf "| frames/s at %s s of music (median of '"$frames"') | %s | %s | %.2f |\n", $1, $2, $3, $3 / $2 }'
zip=$(ls "$build"/velmora-*-windows-x86_64.zip 2>/dev/null | head -1 || true)
if [ -n "$zip" ]; then
  echo "| the Windows release zip | $(stat -c %s "$zip") bytes ($(du -h "$zip" | cut -f1)) | | |"
else
  echo "(no Windows release zip: ./velmora.sh package makes it)"
fi
