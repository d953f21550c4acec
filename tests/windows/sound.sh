#!/usr/bin/env bash
# The music through Wine's sound driver (the WASAPI output on Wine's
# PulseAudio driver) into the private sound server's null sink
# (with-sound-server.sh), as velmora-play.exe plays it:
#   - the whole piece, the sink's monitor recorded twice side by side and
#     compared with the music as the audio stand-in decodes it
#     (compare_recording): every break is named with its place and length.
#     A break that both recordings have is what the sink played: it fails
#     unless it is whole quanta of the server's graph (below says why). A
#     break in one recording only is that recorder's own loss (a parec that
#     is not there to read loses what the server held for it), named and
#     not counted;
#   - the server killed 3 s after it starts playing from 100 s: one line says
#     the device went away, and the music goes on in real time to its end
#     (the piece is 120.6 s long: 17.6 s were left; what the endpoint held,
#     half a second, goes on silently from the music heard, and a device
#     that stops answering without saying so is given up within 3 s,
#     platform/output_progress.h).
# A run whose diagnosis blames the test server (more whole quanta of its
# graph lost than the limit) runs once more (tests/soundserver/once-more.sh,
# in the test's command).
#
# PULSE_LATENCY_MSEC=500, for Wine's process alone (the recorders keep their
# own 20 ms): Wine 8's PulseAudio driver asks the server to hold only three
# of its 10 ms periods of a stream (30 ms), whatever buffer the program asked
# of WASAPI, and tops it up from a timer thread that is not real-time. On a
# shared two-core machine that thread waits longer than 30 ms for a processor
# now and then, and the sink runs dry (docs/windows.md: 14 breaks with this
# output, 34 with waveOut, at a load of 2 to 4). That is Wine's driver, not
# Windows, whose audio engine mixes from the program's buffer on a real-time
# thread of its own; a Windows program cannot reach it, but libpulse in
# Wine's process reads PULSE_LATENCY_MSEC and makes it the stream's target,
# so the server holds the half second that the program keeps in WASAPI's
# buffer. A user playing the show under Wine can set it the same way.
. "$(dirname "$0")/common.sh"
stage_show "$work/show"
music_seconds=110.7

rec_pids=""
for n in 1 2; do
  parec -d velmora_test.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$work/rec$n.raw" &
  rec_pids="$rec_pids $!"
done
sleep 0.5
# In a session of its own, as the server's programs are (with-sound-server.sh
# says why): Wine's audio threads are not real-time either.
(cd "$work/show" && PULSE_LATENCY_MSEC=500 setsid -w "$WINE" velmora-play.exe kvor.mp3 --device -1) \
  >"$work/play.out" 2>"$work/play.err"
status=$?
sleep 0.5
kill $rec_pids; wait $rec_pids 2>/dev/null
[ $status -eq 0 ] || { cat "$work/play.out" "$work/play.err"; fail "velmora-play.exe ended with status $status"; }
grep -q '^audio:' "$work/play.err" && { cat "$work/play.err"; fail "the audio stand-in complained"; }
"$VELMORA_COMPARE" "$VELMORA_DATA/kvor.mp3" "$work/rec1.raw" $music_seconds "$work/rec2.raw" >"$work/compare.txt"
cat "$work/compare.txt"
grep -q '^recording 1: .* breaks: ' "$work/compare.txt" || fail "no comparison"
# What the sink played: the breaks in both recordings, judged by their
# length (judge-sink-breaks.sh says why). Wine's stream running dry shows in
# pieces of its own 10 ms writes, seldom whole quanta (without
# PULSE_LATENCY_MSEC: 27 and 63 such breaks in a run, 2.9 to 122 ms).
read -r faults quanta < <("$VELMORA_TESTS/soundserver/judge-sink-breaks.sh" "$work/compare.txt")
echo "the sink: $faults breaks of the player's stream; $quanta ms in whole quanta of the server's graph"
[ "$faults" -eq 0 ] || fail "the sink ran dry or played other sound (the breaks in both recordings above)"
awk -v q="$quanta" 'BEGIN { exit !(q <= 250) }' \
  || fail "$quanta ms of the server's quanta lost, more than the Linux player loses; to blame: the sound server's sink (whole quanta of its graph; tests/soundserver/once-more.sh runs the test once more)"

# The server goes away while the music plays.
(cd "$work/show" && VELMORA_START_AT=100 exec "$WINE" velmora-play.exe kvor.mp3 --device -1) \
  >"$work/gone.out" 2>"$work/gone.err" &
play=$!
sleep 3
started=$(date +%s.%N)
kill -9 $(cat "$VELMORA_SERVER_PIDS")
for _ in $(seq 300); do kill -0 $play 2>/dev/null || break; sleep 0.1; done
if kill -0 $play 2>/dev/null; then kill $play; fail "velmora-play.exe did not end after the server went away"; fi
wait $play; status=$?
took=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "after the server was killed the music ended in $took s (17.6 s of it were left); the program said:"
unix_lines <"$work/gone.out"; unix_lines <"$work/gone.err"
[ $status -eq 0 ] || fail "velmora-play.exe ended with status $status after the server went away"
[ "$(grep -c '^audio:' "$work/gone.err")" -eq 1 ] && grep -q 'went away' "$work/gone.err" \
  || fail "not one line saying the device went away"
awk -v t="$took" 'BEGIN { exit !(t >= 16 && t <= 24) }' || fail "the music did not go on in real time ($took s)"
finish
