#!/usr/bin/env bash
# hostile-server.sh CASE VELMORA_PLAY PULSE_PROXY
# The command-line player against a sound server that fails it, on the server
# that with-sound-server.sh started; the player gets a runtime folder of its
# own, so that it reaches the server only as PULSE_SERVER says:
#   cut   the server drops the connection after its first N answers, for N
#         from 1 to 5 (pulse_proxy cut N): each run plays its second of music
#         on the silent device, says so in one line, and ends with status 0
#         (before: libpulse's assertion "'o' failed" in SDL's hot-plug thread,
#         status 134, for N = 2 to 4)
#   hold  the server stops answering: after its first 2 answers (the stream
#         is never set up: one line that the server did not answer, where
#         there was "cannot play on the sound server: OK") and after 3 (the
#         stream opened, and then nothing: one line, the music ends by itself)
#   runtime  (no server needed) XDG_RUNTIME_DIR a file, then a named pipe,
#         PULSE_SERVER unset: one line (before: two of libpulse's beside it)
#   stop  the server stopped (SIGSTOP) two seconds into eight seconds of
#         music: one line, and the music ends by itself, the position going
#         on in real time after the hand-over (before: it stood still for
#         ever)
#   slow  every answer of the server 0.05 to 0.3 s after the one before it
#         (pulse_proxy delay): one line, and the same (before: the music
#         crawled at 0.05 to 0.17 of real time)
set -u
case=$1 play=$2 proxy=$3
work=$(mktemp -d /tmp/velmora-hostile-XXXXXX)
proxy_pid="" play_pid=""
server_socket=${XDG_RUNTIME_DIR:-}/pulse/native
cleanup() {
  [ -n "$play_pid" ] && kill -9 "$play_pid" 2>/dev/null
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null
  [ "$case" = stop ] && kill -CONT $(cat "$VELMORA_SERVER_PIDS") 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
now() { date +%s.%N; }

mkdir -m 700 "$work/run"
start_proxy() {  # mode args...
  "$proxy" "$work/run/proxy" "$server_socket" "$@" >"$work/proxy.out" 2>&1 &
  proxy_pid=$!
  for _ in $(seq 50); do grep -q ready "$work/proxy.out" && return; sleep 0.1; done
  fail "pulse_proxy did not start: $(cat "$work/proxy.out")"
  exit 1
}
stop_proxy() { kill "$proxy_pid" 2>/dev/null; wait "$proxy_pid" 2>/dev/null; proxy_pid=""; }

# Plays SECONDS of a tone through SERVER_SOCKET with the player's own runtime
# folder, for at most LIMIT seconds; sets status and took, leaves its output
# in $work/out and $work/err.
play_tone() {  # seconds socket limit [hook]
  sox -r 44100 -c 2 -n -b 16 -e signed-integer "$work/tone.wav" synth "$1" sine 440 2>/dev/null
  local started; started=$(now)
  XDG_RUNTIME_DIR=$work/run PULSE_SERVER=unix:$2 "$play" "$work/tone.wav" >"$work/out" 2>"$work/err" &
  play_pid=$!
  [ -n "${4:-}" ] && $4
  for _ in $(seq $(($3 * 10))); do kill -0 "$play_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$play_pid" 2>/dev/null; then
    kill -9 "$play_pid"
    wait "$play_pid" 2>/dev/null
    status=timeout
  else
    wait "$play_pid"
    status=$?
  fi
  play_pid=""
  took=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
}

# Plays a second of a tone with the runtime folder RUNTIME and no
# PULSE_SERVER; as play_tone.
play_with_runtime() {  # runtime
  sox -r 44100 -c 2 -n -b 16 -e signed-integer "$work/tone.wav" synth 1 sine 440 2>/dev/null
  status=0
  env -u PULSE_SERVER XDG_RUNTIME_DIR="$1" timeout 20 "$play" "$work/tone.wav" >"$work/out" 2>"$work/err" || status=$?
}

# The player's lines on standard error that are not its own position report.
audio_lines() { grep -c . "$work/err"; }

# Bytes a second between the player's once-a-second positions from second
# FROM on (it prints them at whole seconds of its own clock).
position_rate() {  # from
  grep '^position' "$work/out" | head -n -1 | awk -v from="$1" '
    { n++; if (n >= from) { if (!first) { first = $2; a = n } last = $2; b = n } }
    END { if (b > a) printf "%.0f", (last - first) / (b - a); else print 0 }'
}

case $case in
  cut)
    for n in 1 2 3 4 5; do
      start_proxy cut $n
      play_tone 1 "$work/run/proxy" 20
      stop_proxy
      echo "cut after $n answers: status $status in $took s; its lines:"
      sed 's/^/  /' "$work/err"
      [ "$status" = 0 ] || fail "cut after $n answers: status $status (134 is an abort)"
      [ "$(audio_lines)" -eq 1 ] || fail "cut after $n answers: $(audio_lines) lines, want one"
      grep -q "^end of the music" "$work/out" || fail "cut after $n answers: the music did not play to its end"
      awk -v t="$took" 'BEGIN { exit !(t < 6) }' || fail "cut after $n answers: took $took s"
    done
    ;;
  hold)
    for n in 2 3; do
      start_proxy hold $n
      play_tone 3 "$work/run/proxy" 20
      stop_proxy
      echo "no answer after $n: status $status in $took s; its lines:"
      sed 's/^/  /' "$work/err"
      want="did not answer"
      [ $n -eq 3 ] && want="stopped playing"
      [ "$status" = 0 ] || fail "no answer after $n: status $status"
      [ "$(audio_lines)" -eq 1 ] && grep -q "$want" "$work/err" || fail "no answer after $n: not one line saying \"$want\""
      grep -q "^end of the music" "$work/out" || fail "no answer after $n: the music did not play to its end"
      awk -v t="$took" 'BEGIN { exit !(t < 10) }' || fail "no answer after $n: took $took s"
    done
    ;;
  runtime)
    touch "$work/file"
    mkfifo "$work/fifo"
    for what in file fifo; do
      play_with_runtime "$work/$what"
      echo "XDG_RUNTIME_DIR a $what: status $status; its lines:"
      sed 's/^/  /' "$work/err"
      [ "$status" = 0 ] || fail "XDG_RUNTIME_DIR a $what: status $status"
      [ "$(audio_lines)" -eq 1 ] || fail "XDG_RUNTIME_DIR a $what: $(audio_lines) lines, want one"
    done
    ;;
  stop|slow)
    hook=""
    if [ "$case" = stop ]; then
      socket=$server_socket
      stop_server() { sleep 2; kill -STOP $(cat "$VELMORA_SERVER_PIDS"); }
      hook=stop_server
    else
      start_proxy delay 0.05 0.3
      socket=$work/run/proxy
    fi
    # 8 s of music; before the hand-over the position stands still (stop) or
    # crawls (slow) for up to three and a half seconds.
    play_tone 8 "$socket" 30 $hook
    rate=$(position_rate 7)
    echo "$case: status $status in $took s; position rate from its 7th second: $rate bytes a second; its lines:"
    sed 's/^/  /' "$work/err"
    [ "$status" = 0 ] || fail "status $status (the music did not end by itself within 30 s)"
    [ "$(audio_lines)" -eq 1 ] && grep -q "stopped playing" "$work/err" \
      || fail "not one line saying the server stopped playing"
    awk -v t="$took" 'BEGIN { exit !(t >= 8 && t <= 16) }' || fail "ended after $took s, want 8 to 16"
    awk -v r="$rate" 'BEGIN { exit !(r > 176400 * 0.85 && r < 176400 * 1.15) }' \
      || fail "the position did not go on in real time ($rate bytes a second)"
    ;;
  *) echo "hostile-server.sh: unknown case $case" >&2; exit 2 ;;
esac
[ $failures -eq 0 ] && echo "hostile-server $case: all checks passed"
exit $((failures > 0))
