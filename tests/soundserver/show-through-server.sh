#!/usr/bin/env bash
# show-through-server.sh CASE SHOW DATADIR [COMPARE]
# The show SHOW, run in DATADIR on the display and the sound server that the
# caller started (tests/with-xvfb.sh inside tests/soundserver/
# with-sound-server.sh), its music going to the server's default sink:
#   whole   the whole show while the sink's monitor is recorded; COMPARE
#           (compare_recording) then finds every 100 ms block of the music in
#           the recording, and the server never ran out after the music
#           began (it may run out of the silence before it: no one hears that)
#   killed  from 100 s of the music (VELMORA_START_AT), the server killed 2 s
#           after the music started: the show says so, goes on, and ends by
#           itself when the music reaches 110.8 s
#   escape  the same, and Escape 2 s after the kill ends the show (the audio
#           calls it makes take under 100 ms, sound_server_test checks; here
#           a loaded machine's slow frames and X events count too)
set -u
case=$1 show=$2 data=$3 compare=${4:-}
work=$(mktemp -d /tmp/velmora-server-show-XXXXXX)
show_pid="" rec_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
  # VELMORA_KEEP_RUN=DIR keeps the show's output, the recording and the
  # server's logs for a closer look.
  if [ -n "${VELMORA_KEEP_RUN:-}" ]; then
    mkdir -p "$VELMORA_KEEP_RUN" && cp "$work"/* "$XDG_RUNTIME_DIR"/*.log "$VELMORA_KEEP_RUN"/ 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../show-run.sh"
[ -f "$data/demo.taa" ] && [ -f "$data/kvor.mp3" ] || fail "no data in $data (build velmora_data)"

if [ "$case" = whole ]; then
  export VELMORA_AUDIO_STATS=1 # how close the server came to running out
  parec -d velmora_test.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$work/rec.raw" &
  rec_pid=$!
else
  export VELMORA_START_AT=100
fi
(cd "$data" && exec "$show") >"$work/out.txt" 2>"$work/err.txt" &
show_pid=$!

wait_for_music

if [ "$case" != whole ]; then
  sleep 2
  kill -9 $(cat "$VELMORA_SERVER_PIDS")
  killed=$(now)
fi
if [ "$case" = escape ]; then
  sleep 2
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended before Escape"
  xdotool search --sync --name '^Velmora/Taalbrix Productions$' >/dev/null || fail "no show window"
  pressed=$(now)
  xdotool key Escape
fi

# The whole show ends 110.8 s after its music starts, the others 10.8 s
# after they start it at 100 s; a loaded machine's slow frames get time on top.
limit=75
[ "$case" = whole ] && limit=160
wait_for_end $limit
[ "$status" -eq 0 ] || fail "status $status"
# Underruns: all, and those after the music began (before it the server runs
# out of silence, which sounds the same).
underruns=$(sed -n 's/.*ran out of sound \([0-9]*\) times.*/\1/p' "$work/err.txt")
in_music=$(sed -n 's/.*ran out of sound [0-9]* times, \([0-9]*\) of them after the music began.*/\1/p' "$work/err.txt")
echo "underruns reported by the sound server: ${underruns:-0}, after the music began: ${in_music:-0}"
grep "^audio: pulse:" "$work/err.txt"

case $case in
  whole)
    sleep 0.5
    kill "$rec_pid"; wait "$rec_pid" 2>/dev/null; rec_pid=""
    awk -v e="$played" 'BEGIN { exit !(e >= 108 && e <= 120) }' || fail "ended after $played s, want about 110.8"
    "$compare" "$data/kvor.mp3" "$work/rec.raw" 110.7 || fail "the recording is not the music"
    [ "${in_music:-0}" -eq 0 ] || fail "the server ran out of music $in_music times"
    ;;
  killed)
    grep -q "the sound server went away" "$work/err.txt" || fail "no word of the server going away"
    # 10.8 s of music from 100 s; after the kill the position follows the clock.
    awk -v e="$played" 'BEGIN { exit !(e >= 9.5 && e <= 14) }' || fail "ended after $played s, want about 10.8"
    ;;
  escape)
    took=$(since "$pressed")
    echo "Escape to exit: $took s (polled every 0.05 s)"
    awk -v t="$took" 'BEGIN { exit !(t <= 10.0) }' || fail "Escape took $took s"
    ;;
esac
echo "show-through-server $case: passed"
