#!/usr/bin/env bash
# The music through Wine's sound driver (waveOut on Wine's PulseAudio
# driver) into the private sound server's null sink (with-sound-server.sh),
# as velmora-play.exe plays it:
#   - the whole piece, recorded from the sink's monitor and compared with the
#     music as the audio stand-in decodes it (compare_recording): every break
#     is named with its place and length. Inserted sound (the sink ran out:
#     the player was late) fails. Missing music is tolerated up to 1 % in
#     all: waveOut plays every buffer it is given, so music that is missing
#     from the recording was lost by the recorder (parec loses 10 to 30 ms
#     now and then on a loaded machine, from a native player too);
#   - the server killed 3 s after it starts playing from 100 s: one line says
#     the device went away, and the music goes on in real time to its end
#     (the piece is 120.6 s long: 17.6 s were left; the device's silence is
#     noticed after 3 s, and what it held, half a second, is not heard).
. "$(dirname "$0")/common.sh"
stage_show "$work/show"
music_seconds=110.7

parec -d velmora_test.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$work/rec.raw" &
rec=$!
sleep 0.5
# In a session of its own, as the server's programs are (with-sound-server.sh
# says why): Wine's audio threads are not real-time either.
(cd "$work/show" && setsid -w "$WINE" velmora-play.exe kvor.mp3 --device -1) >"$work/play.out" 2>"$work/play.err"
status=$?
sleep 0.5
kill $rec; wait $rec 2>/dev/null
[ $status -eq 0 ] || { cat "$work/play.out" "$work/play.err"; fail "velmora-play.exe ended with status $status"; }
grep -q '^audio:' "$work/play.err" && { cat "$work/play.err"; fail "the audio stand-in complained"; }
"$VELMORA_COMPARE" "$VELMORA_DATA/kvor.mp3" "$work/rec.raw" $music_seconds >"$work/compare.txt"
cat "$work/compare.txt"
summary=$(head -1 "$work/compare.txt")
inserted=$(printf '%s' "$summary" | sed -n 's/.*: \([0-9.]*\) ms inserted.*/\1/p')
missing=$(printf '%s' "$summary" | sed -n 's/.*, \([0-9.]*\) ms missing.*/\1/p')
[ -n "$inserted" ] && [ -n "$missing" ] || fail "no comparison: $summary"
awk -v i="${inserted:-1}" 'BEGIN { exit !(i == 0) }' || fail "sound was inserted into the music ($inserted ms): the sink ran out"
awk -v m="${missing:-0}" -v s=$music_seconds 'BEGIN { exit !(m <= 10 * s) }' \
  || fail "$missing ms of music missing from the recording, more than the recorder loses"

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
