#!/usr/bin/env bash
# music-loudness.sh MP3
# The music as released: integrated loudness -14 +- 1 LUFS and true peak at
# or under -1.0 dBTP, as ffmpeg's EBU R128 meter measures the decoded MP3.
set -euo pipefail
mp3=$1
out=$(ffmpeg -hide_banner -nostats -i "$mp3" -af ebur128=peak=true -f null - 2>&1)
integrated=$(sed -n 's/^ *I: *\(-\?[0-9.]*\) LUFS.*/\1/p' <<<"$out" | tail -1)
peak=$(sed -n 's/^ *Peak: *\(-\?[0-9.]*\) dBFS.*/\1/p' <<<"$out" | tail -1)
if [ -z "$integrated" ] || [ -z "$peak" ]; then
  echo "FAIL: no loudness summary from ffmpeg for $mp3" >&2
  exit 1
fi
echo "integrated $integrated LUFS, true peak $peak dBTP"
awk -v i="$integrated" -v p="$peak" 'BEGIN {
  bad = 0
  if (i < -15.0 || i > -13.0) { print "FAIL: integrated loudness " i " LUFS, want -14 +- 1"; bad = 1 }
  if (p > -1.0) { print "FAIL: true peak " p " dBTP, want at most -1.0"; bad = 1 }
  exit bad }'
