#!/usr/bin/env bash
# with-sound-server.sh COMMAND [ARGS...]
# Runs COMMAND with a sound server of its own, as a Debian 12 desktop runs it
# (PipeWire, WirePlumber and PipeWire's PulseAudio service), without hardware
# or a desktop session: everything (a session bus too) lives in a fresh XDG_RUNTIME_DIR, which
# COMMAND inherits, and is stopped and removed at the end. The server offers
# two null sinks (they play nothing; their monitors record what they get):
# "velmora_test" ("Velmora Test Sink", the default) and "velmora_second"
# ("Velmora Second Sink"). The server runs at 44,100 Hz, so what a sink gets is
# what the program sent, sample for sample.
# For fault tests: $VELMORA_SERVER_PIDS names a file with the server's process
# ids. Exit status: COMMAND's, or 1 when the server does not start.
set -u
for tool in pipewire wireplumber pipewire-pulse pactl dbus-run-session; do
  command -v $tool >/dev/null || { echo "with-sound-server: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
# WirePlumber needs a session bus: a private one, ended with the command.
[ -n "${VELMORA_PRIVATE_BUS:-}" ] || VELMORA_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
dir=$(mktemp -d /tmp/velmora-sound-XXXXXX)
chmod 700 "$dir"
export XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir/config XDG_STATE_HOME=$dir/state
export VELMORA_SERVER_PIDS=$dir/server.pids
unset PULSE_SERVER PIPEWIRE_REMOTE
mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
sink() {  # name description
  cat <<SINK
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = $1 node.description = "$2"
               media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 44100
               object.linger = true } }
SINK
}
cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/velmora-test.conf" <<CONF
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
context.objects = [
$(sink velmora_test "Velmora Test Sink")
$(sink velmora_second "Velmora Second Sink")
]
CONF

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$dir"
}
trap stop EXIT
# (disowned: a fault test may kill them, and bash need not say so)
# Each in a session of its own, as a desktop runs them as services in their
# own control groups: the kernel shares the processor between sessions
# (autogroups) first, so a program that loads both cores in the caller's
# session cannot starve the server's threads that are not real-time (the
# PulseAudio service's protocol thread: with them in one session it waited
# up to half a second for a processor under load, and the sink ran out).
# Their threads that are not real-time of their own (the PulseAudio service's
# protocol thread, which asks the player for music and answers its timing
# requests) are made real-time too where allowed (root, or a real-time
# limit): at a load of 8 to 25 on two cores, with other sessions busy, that
# thread still went up to 1.4 s without a processor, and the sink ran out
# with the player holding 0.3 s ready. A desktop gives it a high nice level
# only; here the server is the test's instrument, not what is tested.
rt=""
chrt -f 5 true 2>/dev/null && rt="chrt -f 5"
setsid $rt pipewire >"$dir/pipewire.log" 2>&1 & pids+=($!); disown
for _ in $(seq 50); do [ -S "$dir/pipewire-0" ] && break; sleep 0.1; done
setsid $rt wireplumber >"$dir/wireplumber.log" 2>&1 & pids+=($!); disown
setsid $rt pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 & pids+=($!); disown
echo "${pids[*]}" >"$VELMORA_SERVER_PIDS"
ready=0
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && { ready=1; break; }; sleep 0.1; done
if [ $ready -eq 0 ]; then
  echo "with-sound-server: the sound server did not start" >&2
  cat "$dir"/*.log >&2
  exit 1
fi
for _ in $(seq 50); do pactl set-default-sink velmora_test 2>/dev/null && ready=2 && break; sleep 0.1; done
[ $ready -eq 2 ] || { echo "with-sound-server: no test sink" >&2; cat "$dir"/*.log >&2; exit 1; }
"$@"
