#!/usr/bin/env bash
# bench/compress/bench_compress.sh [BUILD_DIR]
# Ratio and speed of `taa create` (levels 3 and 5, plain and solid) against
# zip -9 (per file), gzip -9 and xz -9 (both over a tar of the set, i.e.
# solid) on three sets:
#   pictures  the show's pictures (BUILD_DIR/content/pictures/*.tga) when the
#             content has been built, otherwise a stand-in set of 24- and
#             32-bit TGA pictures made here (SVG drawings of the show rendered
#             by rsvg-convert, ImageMagick's plasma and built-in pictures)
#   text      the licence texts of /usr/share/common-licenses and this
#             repository's C++ sources
#   corpus    every member of ../shared/rar-corpus whose packed size the
#             original RAR 2.0 compressor wrote, extracted with unar and packed
#             again with taa create -m3 and -m5, member by member
# Times are wall/CPU seconds of the run with the least CPU time of BENCH_RUNS
# runs (default 3; the machine is shared, so wall time depends on its load).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
taa=$build/tools/taa/taa
corpus=${VELMORA_CORPUS:-$top/../shared/rar-corpus}
for tool in zip gzip xz tar unar convert rsvg-convert python3; do
  command -v $tool >/dev/null || { echo "bench_compress: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$taa" ] || { echo "bench_compress: no $taa (build first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best of 3 wall-clock seconds of a command run in a folder
timeit() {
  local dir=$1; shift
  python3 - "$dir" "$@" <<'PY'
import resource, subprocess, sys, time
best = None
import os
for _ in range(int(os.environ.get("BENCH_RUNS", "3"))):
    c = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    subprocess.run(sys.argv[2:], cwd=sys.argv[1], check=True, stdout=subprocess.DEVNULL)
    t = time.perf_counter() - t
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = r.ru_utime - c.ru_utime + r.ru_stime - c.ru_stime
    best = (t, cpu) if best is None or cpu < best[1] else best
print('%.3f/%.3f' % best)
PY
}

# --- the sets -------------------------------------------------------------
mkdir -p "$work/pictures" "$work/text"
if ls "$build"/content/pictures/*.tga >/dev/null 2>&1; then
  cp "$build"/content/pictures/*.tga "$work/pictures/"
  pictures_note="the show's pictures"
else
  pictures_note="stand-in pictures"
  for svg in "$top"/assets/pictures/*.svg; do
    stem=$(basename "$svg" .svg)
    rsvg-convert -w 256 -h 256 "$svg" -o "$work/$stem.png"
    convert "$work/$stem.png" -depth 8 "$work/pictures/${stem}_256x256.tga"
  done
  for seed in 1 2; do
    convert -seed $seed -size 256x256 plasma:fractal -depth 8 "$work/pictures/plasma$seed.tga"
  done
  convert -seed 3 -size 256x128 plasma:fractal -alpha set -channel A -evaluate set 75% \
    -depth 8 "$work/pictures/plasma3_32.tga"
  convert wizard: -resize 256x256! -depth 8 "$work/pictures/wizard.tga"
  convert rose: -resize 128x128! -depth 8 "$work/pictures/rose.tga"
fi
cp /usr/share/common-licenses/{GPL-3,LGPL-2.1,Apache-2.0,Artistic,MPL-2.0} "$work/text/" 2>/dev/null || true
for f in $(cd "$top" && git ls-files 'rarfilelib/*.cpp' 'gfx/*.cpp' 'scenes/*.cpp' 'shell/*.cpp' | head -40); do
  cp "$top/$f" "$work/text/$(echo "$f" | tr / _)"
done

bench_set() {
  local name=$1 dir=$2
  local files bytes
  files=$(cd "$dir" && ls | tr '\n' ' ')
  bytes=$(cd "$dir" && cat $files | wc -c)
  printf '\n%s: %d files, %d bytes\n' "$name" $(echo $files | wc -w) "$bytes"
  printf '  %-22s %10s %7s %14s\n' tool bytes ratio "wall/cpu s"
  row() { printf '  %-22s %10d %6.1f%% %14s\n' "$1" "$2" "$(python3 -c "print(100*$2/$bytes)")" "$3"; }
  for args in "-m3" "-m5" "-s -m3" "-s -m5"; do
    t=$(timeit "$dir" "$taa" create -f $args "$work/out.taa" $files)
    row "taa create $args" "$(stat -c %s "$work/out.taa")" "$t"
  done
  t=$(timeit "$dir" sh -c "rm -f '$work/out.zip' && zip -q -9 '$work/out.zip' $files")
  row "zip -9" "$(stat -c %s "$work/out.zip")" "$t"
  (cd "$dir" && tar cf "$work/set.tar" $files)
  t=$(timeit "$work" sh -c "gzip -9 -c set.tar > set.tar.gz"); row "tar | gzip -9" "$(stat -c %s "$work/set.tar.gz")" "$t"
  t=$(timeit "$work" sh -c "xz -9 -c set.tar > set.tar.xz"); row "tar | xz -9" "$(stat -c %s "$work/set.tar.xz")" "$t"
}
bench_set "pictures ($pictures_note)" "$work/pictures"
bench_set "text" "$work/text"

# --- the original compressor's packed sizes --------------------------------
# archive|member|packed size written by the original (method)
originals=(
  "test_v2.rar|p1.bin|8245 (-m1)" "test_v2.rar|p2.bin|8244 (-m2)" "test_v2.rar|p3.bin|8184 (-m3)"
  "test_v2.rar|p4.bin|8182 (-m4)" "test_v2.rar|p5.bin|8185 (-m5)" "test_v2.rar|pMM.bin|13321 (-m3, multimedia)"
  "test_v2.rar|p0.bin|16384 (stored)"
  "BoatModernEnglish-audio-text-unpack20.rar|BoatModernEnglish.wav|27902 (-m5, multimedia)"
  "BoatModernEnglish-regular-unpack20.rar|BoatModernEnglish.wav|42551 (-m5)"
  "BoatModernEnglish-audio-text-unpack20.rar|LICENSE.txt|107 (stored)"
  "Rar2.rar|exe/test.exe|18349 (-m5)" "Rar2.rar|jpg/test.jpg|38952 (-m5)" "Rar2.rar|тест.txt|2706 (-m5)"
  "rar2-unix-owner.rar|file.txt|17 (-m3)"
  "rar202-comment-psw.rar|FILE1.TXT|32 (-m3, enciphered)"
  "rar20-password-stored.rar|SECRET.TXT|96 (stored, enciphered)"
)
printf '\noriginal RAR 2.0 compressor vs taa create, member by member (packed bytes)\n'
printf '  %-44s %-26s %8s %8s\n' member original "taa -m3" "taa -m5"
for o in "${originals[@]}"; do
  IFS='|' read -r archive member original <<<"$o"
  [ -f "$corpus/$archive" ] || continue
  d="$work/corpus/$archive"
  mkdir -p "$d"
  [ -d "$d/x" ] || unar -q -f -D -p password -o "$d/x" "$corpus/$archive" >/dev/null 2>&1 || true
  [ -f "$d/x/$member" ] || { printf '  %-44s (not extracted)\n' "$archive:$member"; continue; }
  pw=(); case "$original" in *enciphered*) pw=(-p password) ;; esac
  sizes=()
  for m in 3 5; do
    (cd "$d/x" && "$taa" create -f -v -m$m "${pw[@]}" "$work/one.taa" "$member" >"$work/v.txt")
    sizes+=("$(awk 'NR==1 {print $4}' "$work/v.txt")")
  done
  printf '  %-44s %-26s %8s %8s\n' "$archive:$member" "$original" "${sizes[0]}" "${sizes[1]}"
done
