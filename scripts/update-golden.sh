#!/usr/bin/env bash
# Rewrites the golden frames of velmora-capture's test (tests/capture/golden/,
# one PART.png for each part the test names) from what the system draws now,
# and removes every golden frame that the run did not rewrite (a part the
# test no longer names). Run it only when a change of what the viewer sees is
# intended, look at the new pictures, and commit them with that change
# (`git status tests/capture/golden` shows the new, changed and removed ones).
#   scripts/update-golden.sh [BUILD_DIR]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
golden=$top/tests/capture/golden
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target capture_test velmora-capture
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
cd "$build/tests/capture"
VELMORA_UPDATE_GOLDEN=1 ./capture_test --gtest_filter='CaptureTest.GoldenFramesMatchTheReferences'
find "$golden" -maxdepth 1 -name '*.png' ! -newer "$stamp" -print -delete | sed 's/^/removed /'
echo "Golden frames rewritten in $golden: review them (git status, git diff --stat) and commit."
