#!/usr/bin/env bash
# once-more-test.sh: the rerun rule (once-more.sh) on a stand-in test that
# fails its first run with a given diagnosis and passes the next: a failure
# that blames the sound server runs once more (and says so), a failure that
# blames anything else fails at once, and the second run's failure stands.
set -u
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/stand-in.sh" <<'STANDIN'
#!/usr/bin/env bash
# stand-in.sh COUNTER BLAME FAILING_RUNS
n=$(cat "$1" 2>/dev/null || echo 0); echo $((n + 1)) >"$1"
[ "$n" -ge "$3" ] && { echo "passed"; exit 0; }
echo "FAIL: the music broke; to blame: ${2//_/ }"; exit 1
STANDIN
chmod +x "$work/stand-in.sh"
failures=0
# blame, failing runs -> want status, runs, a "once more" line (1) or not (0)
while read -r blame failing want_status want_runs want_said; do
  rm -f "$work/count"
  out=$("$here/once-more.sh" "$work/stand-in.sh" "$work/count" "$blame" "$failing" 2>&1)
  status=$? runs=$(cat "$work/count") said=$(grep -c "^once more: running" <<<"$out")
  if [ "$status" -ne "$want_status" ] || [ "$runs" -ne "$want_runs" ] || [ "$said" -ne "$want_said" ]; then
    echo "FAIL: blame '$blame', $failing failing runs: status $status, $runs runs, said $said; want $want_status, $want_runs, $want_said"
    echo "$out"
    failures=$((failures + 1))
  fi
done <<'CASES'
the_sound_server's_sink 1 0 2 1
the_sound_server:_it_asked_for_nothing 2 1 2 1
the_player 1 1 1 0
the_sound_server's_sink 0 0 1 0
CASES
[ $failures -eq 0 ] && echo "once-more: all cases passed"
exit $((failures > 0))
