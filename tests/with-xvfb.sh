#!/usr/bin/env bash
# with-xvfb.sh DEPTH COMMAND [ARGS...]
# Runs COMMAND with DISPLAY set to a private Xvfb server of 640 x 480 at DEPTH
# bits (16 or 24), started here and stopped afterwards; exits with COMMAND's
# status. The server picks a free display number itself (-displayfd), so
# tests started in parallel never race for the same one.
set -u
depth=$1; shift
dir=$(mktemp -d /tmp/with-xvfb-XXXXXX)
Xvfb -displayfd 3 -screen 0 "640x480x${depth}" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
pid=$!
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "with-xvfb.sh: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  kill "$pid" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$(head -n1 "$dir/display")" "$@"
status=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -rf "$dir"
exit $status
