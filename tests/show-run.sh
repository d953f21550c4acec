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

now() { date +%s.%N; }
# Seconds from the clock reading $1 until now.
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# Waits up to 300 s for the music to start (the "Playing MP3" line, after the
# 300th frame); fails if the show ends first. Sets `started`, the clock then.
wait_for_music() {
  for _ in $(seq 3000); do
    grep -q "Playing MP3" "$work/out.txt" && { started=$(now); return 0; }
    kill -0 "$show_pid" 2>/dev/null || fail "the show ended before the music started"
    sleep 0.1
  done
  fail "the music did not start within 300 s"
}

# Waits up to LIMIT seconds from the music's start (by the clock) for the
# show to end; fails if it does not. Sets `status`, its exit status, and
# `played`, the seconds from the music's start to its end, and says both.
wait_for_end() {  # LIMIT
  while kill -0 "$show_pid" 2>/dev/null && awk -v t="$(since "$started")" -v l="$1" 'BEGIN { exit !(t < l) }'; do
    sleep 0.05
  done
  kill -0 "$show_pid" 2>/dev/null && fail "the show did not end within $1 s of the music"
  wait "$show_pid"
  status=$?
  show_pid=""
  played=$(since "$started")
  echo "the show ended with status $status, $played s after the music started"
}
