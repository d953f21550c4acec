#!/usr/bin/env bash
# bench_rehearse.sh [BUILD_DIR]
# Starts velmora-rehearse paused at 108 s of music (the first jump: a replay
# from the start, which takes the snapshots on its way), then sends 10 keys
# that jump back and forth over the show, waiting for each frame, and prints
# for each jump its position, the frames replayed and its time (wall and
# processor), then the median and worst of the 10, the snapshots' memory and
# the machine's load.
# Data: BUILD_DIR/data (the show's own); without it, the rehearsal test's data
# folder (BUILD_DIR/tests/rehearse/rehearse-data, made by running rehearse_test).
set -euo pipefail
build=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
tool="$build/tools/velmora-rehearse/velmora-rehearse"
[ -x "$tool" ] || { echo "error: $tool is missing; build first" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "error: xdotool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
data="$build/data"
if [ ! -f "$data/demo.taa" ] || [ ! -f "$data/kvor.mp3" ]; then
  data="$build/tests/rehearse/rehearse-data"
  [ -f "$data/demo.taa" ] || { echo "error: no data folder (build the content, or run rehearse_test once)" >&2; exit 1; }
  echo "note: $build/data is missing; measuring on the rehearsal test's data folder"
fi
out="$build/bench/rehearse"
rm -rf "$out"
mkdir -p "$out"
cat > "$out/run.sh" <<SCRIPT
#!/usr/bin/env bash
"$tool" --data "$data" --paused --at 108 --dump "$out/frames" > "$out/rehearse.log" 2>&1 &
pid=\$!
shown() { [ -f "$out/frames/frames.tsv" ] && echo \$(( \$(wc -l < "$out/frames/frames.tsv") - 1 )) || echo 0; }
wait_for() { for _ in \$(seq 1200); do [ "\$(shown)" -ge "\$1" ] && return 0; sleep 0.1; done; return 1; }
wait_for 1 || { kill \$pid; exit 1; }
n=1
for key in Prior Prior Prior Home Next Next Next shift+Left Left Right; do
  xdotool key "\$key"
  n=\$((n + 1))
  wait_for \$n || { kill \$pid; exit 1; }
done
xdotool key Escape
wait \$pid
SCRIPT
chmod +x "$out/run.sh"
"$top/tests/with-xvfb.sh" 24 "$out/run.sh" || { tail -5 "$out/rehearse.log" >&2; exit 1; }
awk -F'\t' -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
  NR == 1 { next }
  NR == 2 { printf "first jump (from start-up to %.3f s of music, %d frames replayed): %.0f ms wall, %.0f ms processor\n", $4 / 176400, $8, $6, $7; next }
  { n++; wall[n] = $6; cpu[n] = $7; printf "jump %2d to %8.3f s: %4d frames replayed, %6.1f ms wall, %6.1f ms processor\n", n, $4 / 176400, $8, $6, $7
    snaps = $9; bytes = $10 }
  function median(a, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  END {
    mw = median(wall, n); mc = median(cpu, n)
    printf "%d jumps: median %.1f ms wall (%.1f ms processor), worst %.1f ms wall (%.1f ms processor)\n", n, mw, mc, wall[n], cpu[n]
    printf "snapshots: %d, %.1f MiB\n", snaps, bytes / 1048576
    printf "load average: %s\n", load }' "$out/frames/frames.tsv"
