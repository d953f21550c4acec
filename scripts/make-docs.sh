#!/usr/bin/env bash
# make-docs.sh [BUILD_DIR]
#
# Regenerates the pictures of the show's content in docs/ from the data that
# the build made (BUILD_DIR, default build; run `./velmora.sh build` first):
#   docs/content-sheet.png     every picture of assets/pictures.list, each
#                              labelled with its member name, on black (most
#                              are drawn additively); extracted from demo.taa
#                              with taa, so the sheet shows what the archive
#                              really holds
#   docs/title-sequence.png    the title cut-outs put together where the show
#                              draws them on the 640 x 480 display
#   docs/show-storyboard.png   the real show at its turns (velmora-capture
#                              renders it in virtual time, about a minute)
#   docs/kvor-sonogram.png  a spectrogram of kvor.mp3 (sox, seconds)
#   docs/cue-sheet.png         every cue of the show: the frames just before
#                              and after it beside the music around it
#                              (scripts/make-cue-sheet.sh, a few minutes)
# Needs ImageMagick, ffmpeg and sox (scripts/packages.txt).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
data="$build/data"
taa="$build/tools/taa/taa"
for f in "$data/demo.taa" "$data/kvor.mp3" "$taa"; do
  [ -e "$f" ] || { echo "error: $f is missing; build first (./velmora.sh build)" >&2; exit 1; }
done
magick_convert=$(command -v convert-im6.q16 || command -v convert)
magick_montage=$(command -v montage-im6.q16 || command -v montage)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every member of assets/pictures.list, in its order, without ".tga".
# (The rules of cmake/PictureList.cmake: blank and '#' lines skipped, members
# plain .tga file names.)
members=()
while read -r member _; do
  case "$member" in ''|'#'*) continue ;; esac
  [[ "$member" =~ ^[A-Za-z0-9_][A-Za-z0-9_.-]*\.tga$ ]] ||
    { echo "error: assets/pictures.list: member \"$member\" is not a plain file name ending in .tga" >&2; exit 1; }
  members+=("${member%.tga}")
done < "$top/assets/pictures.list"
[ ${#members[@]} -gt 0 ] || { echo "error: assets/pictures.list lists no pictures" >&2; exit 1; }
for m in "${members[@]}"; do
  "$taa" extract "$data/demo.taa" "$m.tga" -o "$work/$m.tga" >/dev/null
  # TGA rows are stored bottom-up; -auto-orient turns them the right way.
  "$magick_convert" "$work/$m.tga" -auto-orient "$work/$m.png"
done

( cd "$work"
  "$magick_montage" -background '#101014' -fill '#c8c8d0' -font DejaVu-Sans -pointsize 12 \
    -label '%t' "${members[@]/%/.png}" -filter point -geometry '192x192+8+6' \
    -tile 6x "$top/docs/content-sheet.png" )

# Title sequence: each cut-out at its box, added up as the show blends them.
"$magick_convert" -size 640x480 xc:black \
  \( "$work/t_128x128.png" \) -geometry +64+160 -compose plus -composite \
  \( "$work/a_128x128.png" \) -geometry +154+160 -compose plus -composite \
  \( "$work/a_128x128.png" \) -geometry +234+160 -compose plus -composite \
  \( "$work/lbri_256x128.png" \) -geometry +304+160 -compose plus -composite \
  \( "$work/x_64x128.png" \) -geometry +522+160 -compose plus -composite \
  \( "$work/produ_256x128.png" \) -geometry +64+244 -compose plus -composite \
  \( "$work/ctions_256x128.png" \) -geometry +320+244 -compose plus -composite \
  "$work/names.png"
"$magick_convert" -size 640x480 xc:black \
  \( "$work/pres_256x64.png" \) -geometry +64+224 -compose plus -composite \
  \( "$work/ents_256x64.png" \) -geometry +320+224 -compose plus -composite \
  \( "$work/dot_64x64.png" \) -geometry +80+224 -compose plus -composite \
  \( "$work/dot_64x64.png" \) -geometry +496+224 -compose plus -composite \
  "$work/presents.png"
"$magick_convert" "$work/names.png" "$work/presents.png" -crop 640x240+0+130 +repage -append \
  "$top/docs/title-sequence.png"

capture="$build/tools/velmora-capture/velmora-capture"
if [ -x "$capture" ]; then
  ( cd "$data" && "$capture" --quiet --fps 20 --columns 4 --storyboard "$top/docs/show-storyboard.png" \
      --at 6,22,31,46,53,58,78,92,97,100,106,110 )
else
  echo "note: $capture is not built; docs/show-storyboard.png left as it is" >&2
fi

# The decoded MP3 (its top ends at 16 kHz), both channels, a 90 dB range.
ffmpeg -hide_banner -loglevel error -y -i "$data/kvor.mp3" "$work/kvor.wav"
sox "$work/kvor.wav" -n remix 1,2 rate 32k spectrogram -x 1200 -y 361 -z 90 -t kvor.mp3 \
  -o "$top/docs/kvor-sonogram.png"
if [ -x "$capture" ]; then
  "$top/scripts/make-cue-sheet.sh" "$build" "$top/docs/cue-sheet.png"
else
  echo "note: $capture is not built; docs/cue-sheet.png left as it is" >&2
fi
echo "wrote docs/content-sheet.png, docs/title-sequence.png, docs/show-storyboard.png, docs/kvor-sonogram.png, docs/cue-sheet.png"
