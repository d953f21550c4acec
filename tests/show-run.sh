# Sourced by the scripts that run the whole show and watch its output. The
# caller sets `work` (a folder holding the show's out.txt and err.txt) and
# `show_pid`.

# Prints the reason and the show's output, and fails the test.
fail() {
  echo "FAIL: $*"
  echo "--- stdout:"; cat "$work/out.txt" 2>/dev/null
  echo "--- stderr:"; cat "$work/err.txt" 2>/dev/null
  exit 1
}

# Waits up to 300 s for the music to start (the "Playing MP3" line, after the
# 300th frame); fails if the show ends first.
wait_for_music() {
  for _ in $(seq 3000); do
    grep -q "Playing MP3" "$work/out.txt" && return 0
    kill -0 "$show_pid" 2>/dev/null || fail "the show ended before the music started"
    sleep 0.1
  done
  fail "the music did not start within 300 s"
}
