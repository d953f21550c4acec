#!/usr/bin/env bash
# make-cue-sheet.sh [BUILD_DIR] [OUTPUT]
#
# Draws docs/cue-sheet.png (or OUTPUT): one row for every cue of the show,
# that is every music position that the timeline and the scenes compare the
# playing position with, below the end of the show. Each row shows the frame
# 0.1 s before the cue and the frame 0.25 s after it (velmora-capture, the
# real show in virtual time at 60 frames a second) beside four seconds of the
# music's sonogram centred on the cue (a white line), so that a reader sees
# picture and music turn together. The last row is the end of the show: the
# frame before it, and the last frame the show presents. Under the rows, the
# notes: the music's section plan, as the score's header gives it (the block
# "Sections" of assets/score/kvor.score).
#
# It takes the data that the build made (BUILD_DIR/data, default build):
# whatever kvor.mp3 and demo.taa are there. What the music does at each cue
# is read from the render's cue table (BUILD_DIR/content/kvor-cues.tsv, one
# row a cue beat, columns named in its first line): the instruments that
# mark the cue and every measure of the table, printed as the table names
# them, so a column the table gains shows up here too. Without the table
# (a build without the data step) the rows show the frames and the sonogram
# only. The cues, their names and the end of the show are the schedule's
# (timeline/Schedule.h), as the build writes them out (BUILD_DIR/schedule.tsv:
# every cue and turn of the picture, and the end). Needs ImageMagick and
# ffmpeg; the capture takes a few minutes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-$top/docs/cue-sheet.png}
data="$build/data"
capture="$build/tools/velmora-capture/velmora-capture"
table="$build/schedule.tsv"
for f in "$data/demo.taa" "$data/kvor.mp3" "$capture" "$table"; do
  [ -e "$f" ] || { echo "error: $f is missing; build first (./velmora.sh build)" >&2; exit 1; }
done
for tool in ffmpeg; do
  command -v "$tool" >/dev/null || { echo "error: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
magick_convert=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bytesPerSecond=176400

# The cues in bytes, the end of the show last, and their names.
awk -F'\t' 'NR > 1 && ($4 == "cue" || $4 == "turn" || $4 == "end") { print $1 }' "$table" > "$work/cues"
[ -s "$work/cues" ] || { echo "error: no cues in $table" >&2; exit 1; }
showEnd=$(awk -F'\t' '$4 == "end" { print $1 }' "$table")
awk -F'\t' 'NR > 1 && $4 != "part" { print $1 "\t" $5 }' "$table" > "$work/names"

# Two frames a cue: 0.1 s before and 0.25 s after (music seconds).
awk -v bps=$bytesPerSecond -v end=$showEnd '{
  t = $1 / bps
  printf "%.4f\n%.4f\n", t - 0.1, ($1 < end ? t + 0.25 : t)
}' "$work/cues" | paste -sd, > "$work/at"
echo "capturing $(wc -l < "$work/cues") cues ..." >&2
( cd "$data" && "$capture" --quiet --frames "$work/frames" --at "$(cat "$work/at")" ) > "$work/capture.log" 2>&1 ||
  { cat "$work/capture.log" >&2; exit 1; }

# The file of the first frame at or after a music time (seconds).
frameAt() {
  awk -v pos="$(awk -v t="$1" -v bps=$bytesPerSecond 'BEGIN { printf "%d", t * bps + 0.5 }')" \
      -F'\t' 'NR > 1 && $4 >= pos { print $1; exit }' "$work/frames/frames.tsv"
}
# The last frame the show presented.
lastFrame() { tail -n 1 "$work/frames/frames.tsv" | cut -f1; }

# What the music does at a cue beat, from the cue table: the events on one
# line (split at '+' to fit), then "column value" for each measure, in the
# table's order; nothing when the table has no row for the beat.
cueTable="$build/content/kvor-cues.tsv"
musicAt() {
  [ -f "$cueTable" ] || return 0
  awk -F'\t' -v beat="$1" '
    NR == 1 { for (i = 1; i <= NF; i++) head[i] = $i; next }
    $1 + 0 == beat + 0 {
      line = ""
      for (i = 1; i <= NF; i++) {
        if (head[i] == "beat" || head[i] == "cue") continue
        if (head[i] == "events") {
          n = split($i, ev, "+"); part = "music:"
          for (k = 1; k <= n; k++) {
            if (length(part) + length(ev[k]) > 40) { print part; part = " " }
            part = part (part ~ /:$/ || part == " " ? " " : "+") ev[k]
          }
          print part
          continue
        }
        item = head[i] " " $i
        if (line != "" && length(line) + length(item) > 40) { print line; line = "" }
        line = line (line == "" ? "" : ", ") item
      }
      if (line != "") print line
      exit
    }' "$cueTable"
}

fw=192; fh=144; sw=320; lw=290
row=0
while read -r pos; do
  row=$((row + 1))
  t=$(awk -v p="$pos" -v bps=$bytesPerSecond 'BEGIN { printf "%.3f", p / bps }')
  beat=$(awk -F'\t' -v p="$pos" 'NR > 1 && $1 == p { print $2; exit }' "$table")
  name=$(awk -F'\t' -v p="$pos" '$1 == p { print $2 }' "$work/names")
  before=$(frameAt "$(awk -v t="$t" 'BEGIN { print t - 0.1 }')")
  if [ "$pos" -lt "$showEnd" ]; then
    after=$(frameAt "$(awk -v t="$t" 'BEGIN { print t + 0.25 }')")
    afterLabel="+0.25 s"
  else
    after=$(lastFrame)
    afterLabel="last frame"
  fi
  [ -n "$before" ] && [ -n "$after" ] || { echo "error: no frame for the cue at $t s" >&2; exit 1; }
  # Four seconds of the music around the cue, the cue marked in the middle.
  start=$(awk -v t="$t" 'BEGIN { s = t - 2; printf "%.3f", s < 0 ? 0 : s }')
  ffmpeg -nostdin -hide_banner -loglevel error -y -ss "$start" -t 4 -i "$data/kvor.mp3" \
    -lavfi "showspectrumpic=s=${sw}x${fh}:legend=0:fscale=log:color=intensity" "$work/spec.png"
  mark=$(awk -v t="$t" -v s="$start" -v w=$sw 'BEGIN { printf "%d", (t - s) / 4 * w }')
  music=$(musicAt "$beat")
  "$magick_convert" \
    \( -size ${lw}x${fh} xc:'#101014' -fill '#e8e8f0' -font DejaVu-Sans -pointsize 15 \
       -annotate +10+22 "beat $beat" -pointsize 12 -annotate +10+39 "$t s, byte $pos" \
       -fill '#9fd8ff' -pointsize 11 -annotate +10+56 "${name//, /\\n}" \
       -fill '#ffd89f' -annotate +10+$((70 + 13 * $(printf '%s' "$name" | grep -o ', ' | wc -l))) "$music" \) \
    \( "$work/frames/$before" -resize ${fw}x${fh}! -fill '#ffffffc0' -pointsize 11 -annotate +6+14 "-0.1 s" \) \
    \( "$work/frames/$after" -resize ${fw}x${fh}! -fill '#ffffffc0' -pointsize 11 -annotate +6+14 "$afterLabel" \) \
    \( "$work/spec.png" -resize ${sw}x${fh}! -stroke white -strokewidth 1 -draw "line $mark,0 $mark,$fh" \) \
    -background '#101014' -splice 4x0 +append -splice 0x4 "$work/row_$(printf %03d $row).png"
done < "$work/cues"

"$magick_convert" -size $((lw + 2 * fw + sw + 16))x40 xc:'#101014' -fill "#e8e8f0" -font DejaVu-Sans -pointsize 14 \
  -annotate +10+26 "Velmora at its $row cues: frames 0.1 s before and 0.25 s after each, what the music does there (the cue table) and 4 s of it around the cue" \
  "$work/title.png"
# The notes: the section plan from the score.
sed -n '/^# Sections/,/^#$/p' "$top/assets/score/kvor.score" | sed 's/^# \{0,1\}//' > "$work/plan.txt"
[ -s "$work/plan.txt" ] || { echo "error: no section plan in assets/score/kvor.score" >&2; exit 1; }
"$magick_convert" -size $((200 + 2 * fw + sw + 16))x$((16 * $(wc -l < "$work/plan.txt") + 30)) xc:'#101014' \
  -fill '#e8e8f0' -font DejaVu-Sans-Mono -pointsize 12 -annotate +10+20 "$(cat "$work/plan.txt")" "$work/notes.png"
"$magick_convert" "$work/title.png" "$work"/row_*.png "$work/notes.png" -background '#101014' -append -depth 8 "$out"
echo "wrote $out ($row cues)"
