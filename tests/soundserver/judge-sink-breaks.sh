#!/usr/bin/env bash
# judge-sink-breaks.sh REPORT
# Judges what the sink played, from compare_recording's REPORT of two
# recordings made side by side: the breaks that both recordings have, by
# their length. Prints "BREAKS QUANTA_MS": BREAKS, the breaks that are not
# whole quanta (each also named on standard error), and QUANTA_MS, the larger
# of the two recordings' totals of breaks that are.
#
# The test server's own graph drops whole quanta of the sink's output now and
# then on a busy machine (512 frames, 11.6 ms, with the recorders' 20 ms: a
# quantum silent, or other samples with the music on in step), whatever
# plays into it: the Linux player showed 2 to 11 of them in a run (at most
# 197 ms in all) while it held 290 ms ready and the server counted no
# underrun. A player that runs late shows instead as breaks of its own
# writes' lengths, seldom whole quanta, and the server counts its underruns
# (the callers check those where the server reports them). So the callers
# fail on any break that is not whole quanta, and on more than 250 ms of
# whole quanta; their failure then blames the sound server's sink, and
# once-more.sh runs the test once more before it fails.
set -eu
awk '
  /^recording [12]:/ { r = $2 }
  /\[in both recordings/ {
    ms = $0; sub(/.*of the music: /, "", ms); ms += 0
    k = int(ms * 44.1 / 512 + 0.5); off = ms * 44.1 - k * 512
    if (k >= 1 && off < 6 && off > -6) quanta[r] += ms
    else { faults++; print "not whole quanta: " $0 > "/dev/stderr" }
  }
  END {
    q = quanta["1:"] > quanta["2:"] ? quanta["1:"] : quanta["2:"]
    printf "%d %.1f\n", faults, q
  }' "$1"
