#!/usr/bin/env bash
# The Windows show under Wine, from a folder whose path has spaces, with no
# sound server (the silent device):
#   - from 106 s of the music it ends by itself at the end of the music with
#     status 0, and its console lines are the Linux build's, byte for byte
#     (Windows' line endings aside; the Linux build run here the same way);
#     the audio stand-in says once that it plays on the silent device;
#   - Escape ends it with status 0;
#   - full32 and full16 cannot change the screen mode under Wine on Xvfb:
#     each says so and plays in a full-screen window, to its end.
. "$(dirname "$0")/common.sh"
show="$work/Velmora show"
stage_show "$show"
# No sound server for either build: an empty runtime folder of its own.
export XDG_RUNTIME_DIR=$work/no-server PULSE_SERVER=
mkdir -p "$XDG_RUNTIME_DIR"
title='^Velmora/Taalbrix Productions$'

# run_show NAME EXE START_AT: starts the Windows build in the background
# (pid in $pid, output in $work/NAME.out, .err) and waits up to 300 s for its
# music to start.
run_show() {
  (cd "$show" && VELMORA_START_AT=$3 exec "$WINE" "$2") >"$work/$1.out" 2>"$work/$1.err" &
  pid=$!
  for _ in $(seq 3000); do
    grep -q "Playing MP3" "$work/$1.out" 2>/dev/null && return 0
    kill -0 $pid 2>/dev/null || { fail "$2 ended before its music started"; cat "$work/$1.out" "$work/$1.err"; return 1; }
    sleep 0.1
  done
  fail "$2: no music within 300 s"; kill $pid; return 1
}
# wait_end NAME LIMIT: waits for the show's end; sets status.
wait_end() {
  for _ in $(seq $(($2 * 10))); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then fail "$1 did not end within $2 s"; kill $pid; fi
  wait $pid; status=$?
}

# The end by itself, and the console lines.
if run_show window velmora_window.exe 106; then
  wait_end window 60
  [ $status -eq 0 ] || fail "velmora_window.exe ended with status $status"
fi
(cd "$VELMORA_DATA" && VELMORA_START_AT=106 timeout 300 "$VELMORA_TESTS/with-xvfb.sh" 24 "$VELMORA_NATIVE_SHOW") \
  >"$work/native.out" 2>"$work/native.err" || fail "the Linux build ended with status $?"
# The depth buffer's size is the driver's: Windows' pixel formats (Wine's
# too) offer 24 bits where Mesa's X visual has 32. That line keeps its form.
unix_lines <"$work/window.out" >"$work/window.txt"
grep -Eq '^Z-Buffer  - [0-9]+bpp$' "$work/window.txt" || fail "no Z-Buffer line"
sed -i -E 's/^(Z-Buffer  - )[0-9]+bpp$/\1(the driver'"'"'s)/' "$work/window.txt" "$work/native.out"
if ! diff "$work/native.out" "$work/window.txt" >"$work/diff.txt"; then
  fail "the console lines differ from the Linux build's (< Linux, > Windows):"; cat "$work/diff.txt"
fi
echo "--- Windows stderr:"; unix_lines <"$work/window.err"
# One line on the missing sound device, as on Linux; the silent device plays.
grep -q '^Device 0: Silent' "$work/window.txt" || fail "no silent device"
[ "$(grep -c '^audio:' "$work/window.err")" -eq 1 ] && grep -q '^audio: cannot open the default output' "$work/window.err" \
  || fail "not one line saying the sound device cannot be opened"

# Escape.
if run_show escape velmora_window.exe 30; then
  sleep 2
  xdotool search --sync --name "$title" >/dev/null || fail "no show window"
  xdotool key Escape
  wait_end escape 20
  [ $status -eq 0 ] || fail "Escape: status $status"
fi

# The full-screen builds: where the screen mode cannot be changed they say so
# and play in a window that covers the screen; where Wine grants the mode
# (it may pretend to on Xvfb) they play in game mode. Either way they play to
# their end with status 0.
for build in full32 full16; do
  run_show $build velmora_$build.exe 108 || continue
  sleep 1
  geometry=$(xdotool search --name "$title" getwindowgeometry 2>/dev/null | sed -n 's/.*Geometry: //p' | head -1)
  wait_end $build 60
  [ $status -eq 0 ] || fail "velmora_$build.exe ended with status $status"
  if grep -qi 'full-screen window' "$work/$build.out" "$work/$build.err"; then
    echo "velmora_$build.exe: fallback window $geometry"
    [ "$geometry" = 1024x768 ] || fail "velmora_$build.exe: the window is $geometry, not the screen's 1024x768"
  else
    echo "velmora_$build.exe: Wine granted the screen mode (game mode)"
  fi
done
finish
