#!/usr/bin/env bash
# The Windows show's frames at five positions of the music, in virtual time
# (velmora-frames.exe, the show as the native capture drives it), against the
# native capture's at the same positions and frame rate: the same frame
# (the same music position), a mean absolute difference under the web
# tests' bound (what differs is only how two builds round), and each frame
# farther from every other position's frame (so a black or wrong frame
# cannot pass).
. "$(dirname "$0")/common.sh"
start_at=8 fps=20
seconds=(12 50 80 95 107)   # the little cow, the title, the tunnel, greetings, the logo
bound=1.5
stage_show "$work/show"
(cd "$work/show" && VELMORA_START_AT=$start_at "$WINE" velmora-frames.exe $fps . "${seconds[@]}" \
  >"$work/frames.out" 2>&1) || { cat "$work/frames.out"; fail "velmora-frames.exe failed"; finish; }
at=$(IFS=,; echo "${seconds[*]}")
VELMORA_START_AT=$start_at env -u DISPLAY "$VELMORA_NATIVE_CAPTURE" --data "$VELMORA_DATA" \
  --frames "$work/native" --at "$at" --fps $fps --quiet 2>"$work/capture.err" \
  || { cat "$work/capture.err"; fail "the native capture failed"; finish; }
mad() { compare -metric MAE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p' | awk '{ printf "%.3f", $1 * 255 }'; }
native=($(tail -n +2 "$work/native/frames.tsv" | cut -f1))
positions=($(tail -n +2 "$work/native/frames.tsv" | cut -f4))
[ ${#native[@]} -eq ${#seconds[@]} ] || fail "the native capture wrote ${#native[@]} frames"
printf '%-8s %-10s %-10s %-8s %s\n' seconds windows native mad nearest-other
for i in "${!seconds[@]}"; do
  s=${seconds[$i]}
  frame=$work/show/frame-$s.ppm
  [ -f "$frame" ] || { fail "no Windows frame at $s s"; continue; }
  pos=$(unix_lines <"$work/show/frames.txt" | awk -v s="$s" '$1 == s { print $2 }')
  d=$(mad "$frame" "$work/native/${native[$i]}")
  other=999
  for j in "${!native[@]}"; do
    [ "$j" -eq "$i" ] && continue
    o=$(mad "$frame" "$work/native/${native[$j]}")
    other=$(awk -v a="$other" -v b="$o" 'BEGIN { print (b < a) ? b : a }')
  done
  printf '%-8s %-10s %-10s %-8s %s\n' "$s" "$pos" "${positions[$i]}" "$d" "$other"
  [ "$pos" = "${positions[$i]}" ] || fail "at $s s the Windows frame is at $pos, the native one at ${positions[$i]}"
  awk -v d="$d" -v b=$bound 'BEGIN { exit !(d < b) }' || fail "at $s s the frames differ by $d (bound $bound)"
  awk -v d="$other" -v b=$bound 'BEGIN { exit !(d > 4 * b) }' || fail "at $s s another position's frame differs by only $other"
done
[ $failures -eq 0 ] || { mkdir -p /tmp/velmora-windows-frames && cp "$work"/show/*.ppm "$work"/native/*.png /tmp/velmora-windows-frames/ 2>/dev/null
  echo "frames kept in /tmp/velmora-windows-frames"; }
finish
