#!/usr/bin/env bash
# velmora_play_test.sh VELMORA_PLAY
# The command-line player on the silent device: real-time positions, the end
# of the music, --seconds, VELMORA_START_AT, and its failures.
set -u
play=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

sox -r 44100 -c 2 -n -b 16 -e signed-integer "$dir/tone.wav" synth 132300s sine 440 2>/dev/null
lame --quiet "$dir/tone.wav" "$dir/tone.mp3"   # 3.0 s: 529200 bytes

# Plays to the end, printing positions that keep up with the wall clock.
start=$(date +%s%N)
"$play" "$dir/tone.mp3" --device -2 >"$dir/out" 2>"$dir/err"; status=$?
took=$((($(date +%s%N) - start) / 1000000))
[ $status -eq 0 ] || fail "exit status $status: $(cat "$dir/err")"
grep -q "^Adding \[tone.mp3\]...(MP3 Stream)..OK!([0-9]*)..$" "$dir/out" || fail "load line: $(cat "$dir/out")"
grep -q "^Playing MP3 [0-9]*$" "$dir/out" || fail "no playing line"
grep -q "^end of the music$" "$dir/out" || fail "no end line"
[ $took -ge 2900 ] && [ $took -le 4500 ] || fail "took $took ms for 3 s of music"
# Line k (k = 1, 2) is printed at wall second k: the position is k seconds.
awk '/^position/ { n++; if (n <= 2 && ($2 / 176400 < n - 0.1 || $2 / 176400 > n + 0.1)) bad = 1 }
     END { exit (n >= 3 && !bad) ? 0 : 1 }' "$dir/out" || fail "positions: $(grep position "$dir/out" | tr '\n' ' ')"
last=$(grep '^position' "$dir/out" | tail -1 | awk '{ print $2 }')
[ "${last:-0}" -ge 529200 ] && [ "${last:-0}" -lt 540000 ] || fail "final position $last, want the length 529200"

# --seconds stops early.
out=$("$play" "$dir/tone.mp3" --device -2 --seconds 1.2 2>&1); status=$?
[ $status -eq 0 ] && grep -q "^stopped after 1.2 s$" <<<"$out" || fail "--seconds: $status $out"

# VELMORA_START_AT starts two seconds in: one second later (the first line)
# the position is about three seconds, the end.
out=$(VELMORA_START_AT=2 "$play" "$dir/tone.wav" --device -2 2>&1); status=$?
first=$(grep '^position' <<<"$out" | head -1 | awk '{ print $2 }')
[ $status -eq 0 ] && grep -q "end of the music" <<<"$out" && [ "${first:-0}" -ge 510000 ] \
  || fail "VELMORA_START_AT: $out"

# Failures: clear messages and status 1; usage errors status 2.
echo "not music" >"$dir/bad.mp3"
echo "not music" >"$dir/song.ogg"
check() {  # want-status pattern args...
  local want=$1 pattern=$2; shift 2
  local text; text=$("$play" "$@" 2>&1); local got=$?
  [ $got -eq "$want" ] && grep -q "$pattern" <<<"$text" || fail "$*: status $got, want $want with '$pattern': $text"
}
check 1 "cannot read $dir/missing.mp3" "$dir/missing.mp3" --device -2
check 1 "bad.mp3 cannot be played" "$dir/bad.mp3" --device -2
check 1 "not a music file by its name" "$dir/song.ogg" --device -2
check 1 "cannot open output device 9" "$dir/tone.mp3" --device 9
check 2 "usage:" 
check 2 "needs a number" "$dir/tone.mp3" --seconds
check 2 "positive" "$dir/tone.mp3" --seconds -1

[ $failures -eq 0 ] && echo "velmora-play: all checks passed"
exit $((failures > 0))
