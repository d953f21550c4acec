#!/usr/bin/env bash
# music-arc.sh MP3
# The music's arc as a listener hears it, measured on the released MP3 by
# ffmpeg (not by our synthesizer): the mean short-term loudness (EBU R128,
# 3 s windows lying inside the section; energy mean) and the mean spectral
# centroid (mono, 2048-point frames) of each section of the form. The climax
# and the final chorus are at least 1.5 LU louder than the first drop and
# at least 15% brighter; the intro and the break before the climax are at
# least 3 LU quieter than it.
#
# The climax is measured from beat 126, where it lands (the cow's eye shows
# then); the two beats before it are a pickup out of the break (120-124, a
# held E chord), counted in neither.
#
# Beat n starts at frame 10812 + 25000 n (44,100 frames a second). A section
# shorter than 3.5 s has no whole short-term window inside it: there the
# momentary loudness (0.4 s) stands in.
set -euo pipefail
mp3=$1
sections="intro 0 32
drop 52 68
themeB 96 120
break 120 124
climax 126 147
coda 148 156
final 183 192"

log=$(ffmpeg -v verbose -hide_banner -nostats -i "$mp3" -af ebur128=framelog=verbose -f null - 2>&1)
centroids=$(ffmpeg -hide_banner -nostats -i "$mp3" \
  -af "pan=mono|c0=0.5*c0+0.5*c1,aspectralstats,ametadata=print:file=-" -f null - 2>/dev/null)
[ -n "$log" ] && [ -n "$centroids" ] || { echo "FAIL: no measurements from ffmpeg for $mp3" >&2; exit 1; }

# t M S per line of the loudness log; t centroid per line of the spectra.
loud=$(sed -n 's/.* t: *\([0-9.]*\) .*M: *\(-\?[0-9.]*\) *S: *\(-\?[0-9.]*\) .*/\1 \2 \3/p' <<<"$log")
cent=$(awk '/pts_time:/ { sub(/.*pts_time:/, ""); t = $1 } /centroid=/ { sub(/.*centroid=/, ""); print t, $1 }' \
  <<<"$centroids")
[ -n "$loud" ] && [ -n "$cent" ] || { echo "FAIL: cannot read ffmpeg's output for $mp3" >&2; exit 1; }

table=$(while read -r name from to; do
  a=$(awk -v b="$from" 'BEGIN { printf "%.4f", (10812 + 25000 * b) / 44100 }')
  z=$(awk -v b="$to" 'BEGIN { printf "%.4f", (10812 + 25000 * b) / 44100 }')
  lufs=$(awk -v a="$a" -v z="$z" '
    BEGIN { long = z - a >= 3.5 }
    { t = $1; if (long) { if (t >= a + 3 && t <= z) { e += 10 ^ ($3 / 10); n++ } }
      else if (t >= a + 0.4 && t <= z) { e += 10 ^ ($2 / 10); n++ } }
    END { if (n) printf "%.2f", 10 * log(e / n) / log(10); else print "nan" }' <<<"$loud")
  hz=$(awk -v a="$a" -v z="$z" '$1 >= a && $1 + 0.0464 <= z && $2 == $2 + 0 && $2 > 0 { s += $2; n++ }
    END { if (n) printf "%.0f", s / n; else print "nan" }' <<<"$cent")
  echo "$name $from $to $lufs $hz"
done <<<"$sections")

printf '%-8s %6s %6s %9s %12s\n' section from to "LUFS(S)" "centroid Hz"
awk '{ printf "%-8s %6s %6s %9s %12s\n", $1, $2, $3, $4, $5 }' <<<"$table"
awk '
  { lufs[$1] = $4; hz[$1] = $5 }
  END {
    bad = 0
    for (s in lufs) if (lufs[s] == "nan" || hz[s] == "nan") { print "FAIL: no measurement for " s; bad = 1 }
    split("climax final", peaks, " ")
    for (i in peaks) {
      p = peaks[i]
      if (lufs[p] < lufs["drop"] + 1.5) { print "FAIL: " p " " lufs[p] " LUFS, not 1.5 LU over the drop (" lufs["drop"] ")"; bad = 1 }
      if (hz[p] < hz["drop"] * 1.15) { print "FAIL: " p " centroid " hz[p] " Hz, not 15% over the drop (" hz["drop"] ")"; bad = 1 }
    }
    split("intro break", calm, " ")
    for (i in calm) {
      q = calm[i]
      if (lufs[q] > lufs["drop"] - 3) { print "FAIL: " q " " lufs[q] " LUFS, not 3 LU under the drop (" lufs["drop"] ")"; bad = 1 }
    }
    exit bad }' <<<"$table"
