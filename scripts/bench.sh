#!/usr/bin/env bash
# scripts/bench.sh [AREA...]
# Builds the project (Release) and runs the benchmarks of bench/<AREA>/ (all
# areas by default): every executable named bench_* in build/bench/<AREA>/,
# and every script bench/<AREA>/bench_*.sh, given the build folder. Run it on
# a quiet machine: the figures are wall and CPU times.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# The benchmarks are configured with the tests, so they need the test command's
# packages.
scripts/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
areas=("$@")
if [ ${#areas[@]} -eq 0 ]; then
  for d in bench/*/; do [ -f "$d/CMakeLists.txt" ] && areas+=("$(basename "$d")"); done
fi
for area in "${areas[@]}"; do
  [ -d "bench/$area" ] || { echo "error: no bench/$area" >&2; exit 2; }
  echo "== bench/$area"
  for exe in build/bench/"$area"/bench_*; do
    [ -x "$exe" ] && [ -f "$exe" ] && "$exe"
  done
  for script in bench/"$area"/bench_*.sh; do
    [ -f "$script" ] && bash "$script" "$top/build"
  done
done
