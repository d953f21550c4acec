#!/usr/bin/env bash
# velmora.sh run | test | build | package
#   run     install what is missing, build, and play the show (windowed) from
#           build/data; without a display, render it to build/velmora-show.mp4
#   test    install what is missing, build, and run every test, the packages'
#           too (then the unit tests again under AddressSanitizer and
#           UndefinedBehaviorSanitizer)
#   build   install what is missing and build
#   package install what is missing, build, and make the Debian package and
#           the release archive in build/ (CPack)
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
jobs=$(nproc)

build() {
  scripts/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON >/dev/null
  cmake --build build -j"$jobs"
}

case "${1:-}" in
  build)
    build ;;
  run)
    build
    exec scripts/run-show.sh ;;
  package)
    build
    cmake --build build -j"$jobs" --target velmora_release_files
    (cd build && cpack)
    ls build/velmora_*.deb build/velmora-*.tar.gz ;;
  test)
    build
    status=0
    (cd build && ctest -j"$jobs" --output-on-failure) || status=1
    # The unit tests again under the sanitizers, even when the first run failed.
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
      -DVELMORA_CONTENT=OFF -DVELMORA_WERROR=ON >/dev/null
    cmake --build build-asan -j"$jobs"
    (cd build-asan && ctest -j"$jobs" -L unit --output-on-failure) || status=1
    [ $status -eq 0 ] || echo "velmora.sh test: some tests failed (see above)" >&2
    exit $status ;;
  *)
    echo "usage: $0 run | test | build | package" >&2
    exit 2 ;;
esac
