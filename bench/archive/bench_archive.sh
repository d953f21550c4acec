#!/usr/bin/env bash
# bench/archive/bench_archive.sh [BUILD_DIR]
# Extraction throughput (MB/s of output) of whole processes, side by side:
#   taa test ARCHIVE            the show's reader, every member in memory
#   unar -f -o DIR ARCHIVE      The Unarchiver, an independent reader
#   gzip -dc SAME.gz            LZ77+Huffman reference on the same content
# on the corpus' compressed RAR 2.0 archives and on a solid archive of ~5 MB
# made with `taa create -s` (its last member is extracted, which decodes the
# whole archive once; unar extracts the whole archive). Uses hyperfine.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
taa=$build/tools/taa/taa
corpus=${VELMORA_CORPUS:-$top/../shared/rar-corpus}
for tool in hyperfine unar gzip python3; do
  command -v $tool >/dev/null || { echo "bench_archive: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$taa" ] || { echo "bench_archive: no $taa (build first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=${BENCH_RUNS:-20}

# name|archive|taa command|content files (for gzip)
cases=()
for a in test_v2.rar BoatModernEnglish-regular-unpack20.rar BoatModernEnglish-audio-text-unpack20.rar Rar2.rar; do
  [ -f "$corpus/$a" ] || continue
  mkdir -p "$work/$a.content"
  unar -q -f -o "$work/$a.content" "$corpus/$a" >/dev/null
  cases+=("$a|$corpus/$a|$taa test $corpus/$a|$work/$a.content")
done
mkdir -p "$work/pics"
python3 "$top/bench/archive/make_pictures.py" "$work/pics" 20
if (cd "$work/pics" && "$taa" create -s -m3 "$work/solid.rar" $(ls) >/dev/null 2>&1); then
  last=$(ls "$work/pics" | tail -1)
  cases+=("solid 20 pictures (5 MB)|$work/solid.rar|$taa extract $work/solid.rar $last -o -|$work/pics")
else
  echo "note: taa create is not available; the solid archive is left out" >&2
fi

printf '%-34s %7s %9s %9s %9s %9s %9s %9s\n' archive "out MB" "taa MB/s" "unar MB/s" "gzip MB/s" "unar/taa" "taa/gzip" "(cpu)"
for c in "${cases[@]}"; do
  IFS='|' read -r name archive taacmd content <<<"$c"
  bytes=$(find "$content" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
  find "$content" -type f | sort | xargs cat | gzip -9 > "$work/content.gz"
  mkdir -p "$work/unar-out"
  hyperfine -N --style none --warmup 3 --runs "$runs" --export-json "$work/h.json" \
    "$taacmd" "unar -q -f -o $work/unar-out $archive" "gzip -dc $work/content.gz" >/dev/null 2>&1
  python3 - "$work/h.json" "$bytes" "$name" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))['results']
mb = int(sys.argv[2]) / 1e6
t = [x['mean'] for x in r]
cpu = [x['user'] + x['system'] for x in r]
print('%-34s %7.2f %9.1f %9.1f %9.1f %9.2f %9.2f %9.2f' % (sys.argv[3][:34], mb, mb / t[0], mb / t[1], mb / t[2],
      t[1] / t[0], t[0] / t[2], cpu[0] / cpu[2]))
PY
done
echo "(mean wall time of $runs runs each, whole processes; ratios are times: unar/taa > 1 means taa"
echo " is faster; taa/gzip below 1.5 meets the goal; (cpu) is the same ratio of user+system time)"
