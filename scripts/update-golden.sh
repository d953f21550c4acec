#!/usr/bin/env bash
# Rewrites the golden frames of velmora-capture's test (tests/capture/golden/)
# from what the system draws now. Run it only when a change of what the viewer
# sees is intended, look at the new pictures, and commit them with that change.
#   scripts/update-golden.sh [BUILD_DIR]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target capture_test velmora-capture
cd "$build/tests/capture"
VELMORA_UPDATE_GOLDEN=1 ./capture_test --gtest_filter='CaptureTest.GoldenFramesMatchTheReferences'
echo "Golden frames rewritten in $top/tests/capture/golden/: review them (git diff --stat) and commit."
