#!/usr/bin/env bash
# bench/archive/bench_taa_test_members.sh [BUILD_DIR]
# `taa test` on solid archives of many small members (N = 250, 1000, 4000 by
# default; BENCH_MEMBERS overrides): wall time of the whole process, mean of
# a few runs (hyperfine). `taa test` checks every member in one walk, so the
# time grows with N; a walk per member would grow with N squared.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
taa=$build/tools/taa/taa
command -v hyperfine >/dev/null || { echo "bench_taa_test_members: hyperfine is missing" >&2; exit 1; }
[ -x "$taa" ] || { echo "bench_taa_test_members: no $taa (build first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%8s %10s %12s\n' members "archive KB" "taa test s"
for n in ${BENCH_MEMBERS:-250 1000 4000}; do
  mkdir -p "$work/m$n"
  (cd "$work/m$n" && for i in $(seq -w 1 "$n"); do printf 'member %s of a solid archive\n' "$i" > "f$i.txt"; done &&
     ls | xargs "$taa" create -s -m3 "$work/s$n.rar" >/dev/null)
  hyperfine -N --style none --warmup 1 --runs "${BENCH_RUNS:-5}" --export-json "$work/h.json" \
    "$taa test $work/s$n.rar" >/dev/null 2>&1
  python3 - "$work/h.json" "$n" "$(($(stat -c %s "$work/s$n.rar") / 1024))" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))['results'][0]
print('%8s %10s %12.3f' % (sys.argv[2], sys.argv[3], r['mean']))
PY
done
