#!/usr/bin/env bash
# bench_soundserver.sh BUILD_DIR: the music on a private PipeWire server
# (tests/soundserver/with-sound-server.sh): the lag of the sound behind the
# position without compensation (the SDL output through the server, which
# counts a buffer as heard when SDL takes it) and with it (the pulse output),
# the audio threads' processor time, and the show's frame rate with sound and
# on the silent device. Figures from a shared machine are noisy: run it twice.
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
server=$top/tests/soundserver/with-sound-server.sh
bench=$build/bench/soundserver
music=$build/data/kvor.mp3
echo "-- lag before compensation (SDL's PulseAudio driver, SDL_AUDIODRIVER=pulseaudio)"
VELMORA_AUDIO_OUTPUT=sdl SDL_AUDIODRIVER=pulseaudio "$server" "$bench/sound_server_bench" lag
echo "-- lag after compensation (the pulse output)"
"$server" "$bench/sound_server_bench" lag
echo "-- audio threads' processor time, 30 s of kvor.mp3"
for output in pulse sdl; do
  echo -n "$output: "
  VELMORA_AUDIO_OUTPUT=$output SDL_AUDIODRIVER=pulseaudio "$server" "$bench/sound_server_bench" cpu "$music" 30
done
echo "-- the show's frame rate from 40 s of the music, 20 s"
cd "$build/data"
echo -n "with sound on the server: "
VELMORA_START_AT=40 "$server" "$top/tests/with-xvfb.sh" 24 "$bench/show_rate" 20 2>/dev/null | tail -1
echo -n "silent device (no server): "
VELMORA_START_AT=40 XDG_RUNTIME_DIR=$(mktemp -d) "$top/tests/with-xvfb.sh" 24 "$bench/show_rate" 20 2>/dev/null | tail -1
