#!/usr/bin/env bash
# show-plays-to-end.sh SHOW DATADIR
#
# Plays the whole show SHOW from the real data folder DATADIR on its own
# Xvfb screen (640 x 480 x 24) with the silent audio device, and checks that
# it ends by itself with status 0 about 110.8 s after the music starts (the
# "Playing MP3" line): the end-of-show cue at byte 19,543,248 of the music.
# The silent device consumes audio in real time, so the test takes as long as
# the show: about three minutes on the software renderer, more on a busy machine.
set -u
show=$1 data=$2
[ -f "$data/demo.taa" ] && [ -f "$data/kvor.mp3" ] || { echo "FAIL: no data in $data (build velmora_data)"; exit 1; }
work=$(mktemp -d /tmp/velmora-show-XXXXXX)
xvfb_pid="" show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../show-run.sh"

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.txt" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.txt")"
export DISPLAY=":$(head -n1 "$work/display")"

(cd "$data" && exec "$show") >"$work/out.txt" 2>"$work/err.txt" &
show_pid=$!

# The music starts after the 300th frame.
wait_for_music
wait_for_end 150
[ "$status" -eq 0 ] || fail "status $status"
# 110.8 s of music; the silent device runs at the wall clock's pace, a few
# per cent slow on a loaded machine, and the last frame may take a moment.
awk -v e="$played" 'BEGIN { exit !(e >= 105 && e <= 122) }' || fail "ended after $played s, want about 110.8"
