#!/usr/bin/env bash
# once-more.sh COMMAND [ARGS...]
# The rerun rule of the sound-server tests. Runs COMMAND (a test with a
# sound server of its own: with-sound-server.sh and what it runs); when it
# fails and its own diagnosis blames the test's sound server (a line
# "to blame: the sound server..."), says so and runs it once more from the
# start, with a fresh server, and that run's status is the test's.
#
# Why: the server is the tests' instrument. At a load of 8 to 15 on two cores
# its graph lost quanta of the sink's sound, or went without asking for music,
# while the player held 0.3 s ready with no underrun; a run that the player's
# own account clears is measured again rather than failed. A second run that
# fails fails the test, whatever it blames.
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] && grep -q "to blame: the sound server" "$out"; then
  echo "once more: the run above failed, and its own diagnosis blames the test's sound server:"
  grep -o "to blame: the sound server.*" "$out" | head -3 | sed 's/^/  /'
  echo "once more: running the test again, with a fresh server; this run decides"
  "$@"
  status=$?
fi
exit "$status"
