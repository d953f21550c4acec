#!/usr/bin/env bash
# velmora-play-on-server.sh VELMORA_PLAY
# The command-line player on the sound server that with-sound-server.sh
# started: the device list names its sinks, --device 2 plays on the second
# sink, and no option plays on the server's default sink.
set -u
play=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"; [ -n "${rec:-}" ] && kill $rec 2>/dev/null' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
sox -r 44100 -c 2 -n -b 16 -e signed-integer "$dir/tone.wav" synth 3 sine 440 2>/dev/null

# Plays with ARGS while recording SINK's monitor; the peak level recorded.
# (A monitor of a sink that was idle starts recording up to a second late.)
peak_on() {  # sink args...
  local sink=$1; shift
  parec -d "$sink.monitor" --format=s16le --rate=44100 --channels=2 >"$dir/rec.raw" & rec=$!
  sleep 0.3
  "$play" "$dir/tone.wav" "$@" >"$dir/out" 2>"$dir/err" || fail "velmora-play $*: $(cat "$dir/err")"
  sleep 0.3
  kill $rec; wait $rec 2>/dev/null; rec=""
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$dir/rec.raw" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'
}

loud=$(peak_on velmora_second --device 2)
grep -q "^Device 1: Velmora Test Sink$" "$dir/out" || fail "device list: $(cat "$dir/out")"
grep -q "^Device 2: Velmora Second Sink$" "$dir/out" || fail "device list: $(cat "$dir/out")"
quiet=$(peak_on velmora_test --device 2)
default=$(peak_on velmora_test)
echo "peaks: second sink with --device 2: $loud; test sink with --device 2: $quiet; test sink by default: $default"
awk -v l="$loud" -v q="$quiet" -v d="$default" 'BEGIN { exit !(l > 0.5 && q == 0 && d > 0.5) }' \
  || fail "the tone is not where it was sent"
[ $failures -eq 0 ] && echo "velmora-play on the sound server: all checks passed"
exit $((failures > 0))
