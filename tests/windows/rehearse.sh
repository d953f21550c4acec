#!/usr/bin/env bash
# velmora-rehearse.exe under Wine: started paused at a cue, then Page Down to
# the next cue, then Space (play: --dump writes the screen as it resumes, read
# from the front buffer on Windows), then Escape. Each frame it shows is the
# native capture's frame at its cue: the same frame of the capture's time, a mean
# absolute difference under the frames test's bound (what differs is only how
# two builds round), and farther from the other cue's frame (so a black or
# stale frame cannot pass). Escape ends it with status 0; a bad --at is a
# usage error (status 2, its message).
. "$(dirname "$0")/common.sh"
schedule=${VELMORA_SCHEDULE:?}
bound=1.5
cues=(kGreetingsFrom kRightGreetingsFrom)   # the first, and the next after it (Page Down)
title="Velmora/Taalbrix Productions"

# The cues' seconds from the schedule's table, as the capture's --at takes them.
at=""
for c in "${cues[@]}"; do
  pos=$(awk -F'\t' -v n="$c" 'NR > 1 && ($4 == "cue" || $4 == "turn") && $5 == n { print $1 }' "$schedule")
  [ -n "$pos" ] || { fail "no cue $c in $schedule"; finish; }
  at=$at${at:+,}$(awk -v p="$pos" 'BEGIN { printf "%.9f", p / 176400 }')
done
env -u DISPLAY "$VELMORA_NATIVE_CAPTURE" --data "$VELMORA_DATA" --frames "$work/native" --at "$at" --quiet \
  >"$work/capture.err" 2>&1 || { cat "$work/capture.err"; fail "the native capture failed"; finish; }
native=($(tail -n +2 "$work/native/frames.tsv" | cut -f1))
native_frame=($(tail -n +2 "$work/native/frames.tsv" | cut -f2))
[ ${#native[@]} -eq ${#cues[@]} ] || { fail "the native capture wrote ${#native[@]} frames"; finish; }

stage_show "$work/show"
# The dump folder's name is not in any ANSI code page: the arguments and the
# files go through the wide calls (Wine takes the command line in the
# locale's character set: UTF-8 here).
dump_name="frames ö ж"
dump=$work/show/$dump_name
# dump_rows N LIMIT: waits up to LIMIT s for N frames in the dump's index.
dump_rows() {
  for _ in $(seq $(($2 * 10))); do
    [ "$(tail -n +2 "$dump/frames.tsv" 2>/dev/null | wc -l)" -ge "$1" ] && return 0
    kill -0 $pid 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
(cd "$work/show" && LC_ALL=C.UTF-8 exec "$WINE" velmora-rehearse.exe --paused --at cue "${cues[0]}" --dump "$dump_name") \
  >"$work/rehearse.out" 2>&1 &
pid=$!
if dump_rows 1 300; then
  xdotool search --sync --name "$title" >/dev/null || fail "no rehearsal window"
  xdotool key Next
  dump_rows 2 120 || fail "no frame after Page Down"
  xdotool key space
  dump_rows 3 60 || fail "no frame after Space"
  xdotool key Escape
fi
for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then fail "velmora-rehearse.exe did not end after Escape"; kill $pid; fi
wait $pid; status=$?
[ $status -eq 0 ] || fail "velmora-rehearse.exe ended with status $status"

mad() { compare -metric MAE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p' | awk '{ printf "%.3f", $1 * 255 }'; }
files=($(tail -n +2 "$dump/frames.tsv" 2>/dev/null | cut -f1))
frames=($(tail -n +2 "$dump/frames.tsv" 2>/dev/null | cut -f3))
events=$(tail -n +2 "$dump/frames.tsv" 2>/dev/null | cut -f2 | tr '\n' ' ')
[ "$events" = "start jump resume " ] || { fail "the rehearsal showed: $events(not start, jump, resume)";
  unix_lines <"$work/rehearse.out"; finish; }
# The screen as play resumed is the frame held at the second cue.
cues+=("${cues[1]}"); native+=("${native[1]}"); native_frame+=("${native_frame[1]}")
evs=($events)
printf '%-22s %-8s %-8s %-8s %-8s %s\n' cue event windows native mad other-cue
for i in "${!cues[@]}"; do
  shown=$dump/${files[$i]}
  d=$(mad "$shown" "$work/native/${native[$i]}")
  other=$(mad "$shown" "$work/native/${native[$((i == 0 ? 1 : 0))]}")
  printf '%-22s %-8s %-8s %-8s %-8s %s\n' "${cues[$i]}" "${evs[$i]}" "${frames[$i]}" "${native_frame[$i]}" "$d" "$other"
  [ "${frames[$i]}" = "${native_frame[$i]}" ] || fail "at ${cues[$i]} the rehearsal shows frame ${frames[$i]}, the capture ${native_frame[$i]}"
  awk -v d="$d" -v b=$bound 'BEGIN { exit !(d < b) }' || fail "at ${cues[$i]} the frames differ by $d (bound $bound)"
  awk -v d="$other" -v b=$bound 'BEGIN { exit !(d > 4 * b) }' || fail "at ${cues[$i]} the other cue's frame differs by only $other"
done
[ $failures -eq 0 ] || { mkdir -p /tmp/velmora-windows-rehearse && cp "$dump"/* "$work"/native/*.png /tmp/velmora-windows-rehearse/ 2>/dev/null
  echo "frames kept in /tmp/velmora-windows-rehearse"; }

# A bad --at: status 2 and the message, before any window opens.
(cd "$work/show" && "$WINE" velmora-rehearse.exe --at 111) >"$work/bad.out" 2>&1; status=$?
[ $status -eq 2 ] || fail "--at 111: status $status, not 2"
unix_lines <"$work/bad.out" | grep -qF "velmora-rehearse: --at: '111' is not a position in the show" \
  || { fail "--at 111: no message"; unix_lines <"$work/bad.out"; }
finish
