#!/usr/bin/env bash
# show-through-server.sh CASE SHOW DATADIR [COMPARE]
# The show SHOW, run in DATADIR on the display and the sound server that the
# caller started (tests/with-xvfb.sh inside tests/soundserver/
# with-sound-server.sh), its music going to the server's default sink:
#   whole   the whole show while the sink's monitor is recorded twice, side
#           by side; COMPARE (compare_recording) then finds every 100 ms block
#           of the music in the recordings: a break that both have is what
#           the sink played, one that only one has is that recorder's loss
#           (named, not counted); of the former, only whole quanta of the
#           server's own graph pass, 250 ms in all at most
#           (judge-sink-breaks.sh); and the server never ran out after the
#           music began (it may run out of the silence before it: no one
#           hears that). A failure names the side to blame from the player's
#           account (VELMORA_AUDIO_STATS): the player (a mix took a good part
#           of what it held ready), the server (it asked for nothing for
#           longer than the player held ready), or the server's sink.
#   killed  from 100 s of the music (VELMORA_START_AT), the server killed 2 s
#           after the music started: the show says so, goes on, and ends by
#           itself when the music reaches 110.8 s
#   stopped the same with the server stopped (SIGSTOP) instead of killed: the
#           show says the server stopped playing, goes on from the music
#           heard, and ends by itself (the music stood still up to 3 s
#           before the hand-over; before, it stood still for ever)
#   escape  the same as killed, and Escape 2 s after the kill ends the show (the audio
#           calls it makes take under 100 ms, sound_server_test checks; here
#           a loaded machine's slow frames and X events count too)
set -u
case=$1 show=$2 data=$3 compare=${4:-}
work=$(mktemp -d /tmp/velmora-server-show-XXXXXX)
show_pid="" rec_pids=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$rec_pids" ] && kill $rec_pids 2>/dev/null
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
  # Real-time where allowed: an ordinary recorder on a loaded machine loses
  # what it is not there to read.
  rt=""
  chrt -f 20 true 2>/dev/null && rt="chrt -f 20"
  for n in 1 2; do
    $rt parec -d velmora_test.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$work/rec$n.raw" &
    rec_pids="$rec_pids $!"
  done
else
  export VELMORA_START_AT=100
fi
(cd "$data" && exec "$show") >"$work/out.txt" 2>"$work/err.txt" &
show_pid=$!

wait_for_music

if [ "$case" != whole ]; then
  sleep 2
  if [ "$case" = stopped ]; then kill -STOP $(cat "$VELMORA_SERVER_PIDS"); else kill -9 $(cat "$VELMORA_SERVER_PIDS"); fi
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
stats=$(grep "^audio: pulse:" "$work/err.txt")
echo "$stats"
# The side to blame, by the player's account (its statistics line).
blame() {
  sed -n 's/.*at least \([0-9]*\) ms; at most \([0-9]*\) ms between.* took \([0-9.]*\) ms.*/\1 \2 \3/p' <<<"$stats" |
    awk -v u="${in_music:-0}" '
      { least = $1; between = $2; mix = $3; seen = 1 }
      END {
        if (!seen) print "no account from the player"
        else if (mix > least / 2) printf "the player: a mix took %s ms with %s ms held ready\n", mix, least
        else if (u > 0 || between > least)
          printf "the sound server: it asked for no music for %s ms while the player held %s ms ready\n", between, least
        else printf "the sound server'"'"'s sink: the player held %s ms ready, mixed within %s ms, asked every %s ms at most\n", least, mix, between
      }'
}

case $case in
  whole)
    sleep 0.5
    kill $rec_pids; wait $rec_pids 2>/dev/null; rec_pids=""
    awk -v e="$played" 'BEGIN { exit !(e >= 108 && e <= 120) }' || fail "ended after $played s, want about 110.8"
    "$compare" "$data/kvor.mp3" "$work/rec1.raw" 110.7 "$work/rec2.raw" >"$work/compare.txt"
    compared=$?
    cat "$work/compare.txt"
    grep -q '^recording 2: .* breaks: ' "$work/compare.txt" || fail "no comparison of the two recordings"
    # The breaks that both recordings have: only whole quanta of the server's
    # own graph, and few (judge-sink-breaks.sh says why).
    if [ $compared -ne 0 ]; then
      read -r faults quanta < <("$(dirname "$0")/judge-sink-breaks.sh" "$work/compare.txt")
      echo "the sink: $faults breaks of the player's stream; $quanta ms in whole quanta of the server's graph"
      [ "$faults" -eq 0 ] && awk -v q="$quanta" 'BEGIN { exit !(q <= 250) }' \
        || fail "the sink did not play the music unchanged; to blame: $(blame)"
    fi
    [ "${in_music:-0}" -eq 0 ] || fail "the server ran out of music $in_music times; to blame: $(blame)"
    ;;
  killed)
    grep -q "the sound server went away" "$work/err.txt" || fail "no word of the server going away"
    # 10.8 s of music from 100 s; after the kill the position follows the clock.
    awk -v e="$played" 'BEGIN { exit !(e >= 9.5 && e <= 14) }' || fail "ended after $played s, want about 10.8"
    ;;
  stopped)
    grep -q "the sound server stopped playing" "$work/err.txt" || fail "no word of the server stopping"
    [ "$(grep -c '^audio:' "$work/err.txt")" -eq 1 ] || fail "more than one audio line"
    # 10.8 s of music from 100 s, and up to 3 s of standing still.
    awk -v e="$played" 'BEGIN { exit !(e >= 9.5 && e <= 17) }' || fail "ended after $played s, want 10.8 and at most 3 s more"
    ;;
  escape)
    took=$(since "$pressed")
    echo "Escape to exit: $took s (polled every 0.05 s)"
    awk -v t="$took" 'BEGIN { exit !(t <= 10.0) }' || fail "Escape took $took s"
    ;;
esac
echo "show-through-server $case: passed"
