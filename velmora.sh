#!/usr/bin/env bash
# velmora.sh run | test | build | web [PORT] | package | windows
# Each command first installs the Debian packages that it needs and that are
# missing (scripts/packages.txt says which command needs which).
#   run     build the show's programs and data, and play the show (windowed)
#           from build/data; without a display, render it to
#           build/velmora-show.mp4
#   test    build everything (the tests, benchmarks, web and Windows builds
#           too), and run every test, the packages' and the Windows programs'
#           under Wine too (then the unit tests and the tools' fault tests
#           again under AddressSanitizer and UndefinedBehaviorSanitizer, with
#           the tools built with them)
#   build   build the show's programs and data
#   web     build, build the show for a web page into build-web/site and
#           serve it on http://127.0.0.1:PORT (default 8640)
#   package build, and make the Debian package and the release archive in
#           build/ (CPack), and the Windows release
#           build/velmora-VERSION-windows-x86_64.zip
#   windows build, and cross-build the Windows programs into build-windows/
#           (docs/windows.md)
set -euo pipefail

usage() {
  [ $# -eq 0 ] || echo "velmora.sh: $*" >&2
  echo "usage: $0 run | test | build | web [PORT] | package | windows" >&2
  exit 2
}

# The command line is checked whole before anything is installed or built:
# each command takes no further words, web at most a port number (0 to
# 65535; 0 lets the server pick a free one).
case "${1:-}" in
  run | test | build | package | windows)
    [ $# -eq 1 ] || usage "$1 takes no further words (got '$2')" ;;
  web)
    [ $# -le 2 ] || usage "web takes at most a PORT (got '$3' after it)"
    if [ $# -eq 2 ] && ! { [[ $2 =~ ^[0-9]{1,5}$ ]] && [ $((10#$2)) -le 65535 ]; }; then
      usage "PORT must be a port number from 0 to 65535, not '$2'"
    fi ;;
  *) usage ;;
esac

top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
jobs=$(nproc)

# The tests and benchmarks are configured only for `test` (they need packages
# of their own); a build folder that already has them keeps them.
configure() {
  local testing=OFF
  if [ "$1" = test ] || grep -qs '^BUILD_TESTING:BOOL=ON$' build/CMakeCache.txt; then testing=ON; fi
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON -DBUILD_TESTING=$testing >/dev/null
}

# build COMMAND [TARGET...]: installs what COMMAND needs, then builds TARGETs
# (default: everything configured).
build() {
  local command=$1
  shift
  scripts/install-deps.sh "$command"
  configure "$command"
  if [ $# -gt 0 ]; then
    cmake --build build -j"$jobs" --target "$@"
  else
    cmake --build build -j"$jobs"
  fi
}

# What playing or rendering the show needs: its three programs, the capture
# (the path without a display) and the data.
showTargets=(velmora_window velmora_full32 velmora_full16 velmora-capture velmora_data)

# The web build needs npm besides the Debian packages; without it the browser
# tests skip and say why.
web_build() {
  if ! command -v npm >/dev/null; then
    echo "velmora.sh: web build skipped: npm is not installed (Node.js 18 or later with npm)" >&2
    return 0
  fi
  scripts/web-build.sh
}

# The Windows programs, cross-built with MinGW-w64 (docs/windows.md); their
# tests run under Wine (label windows) against the native build's results.
windows() {
  scripts/windows-build.sh
}

windows_test() {
  windows || return 1
  (cd build && VELMORA_WINDOWS_REQUIRED=1 ctest -L windows --output-on-failure)
}

case "${1:-}" in
  build)
    build build ;;
  web)
    build web
    scripts/web-build.sh
    exec node web/serve.mjs build-web/site "${2:-8640}" ;;
  run)
    build run "${showTargets[@]}"
    exec scripts/run-show.sh ;;
  package)
    build package
    cmake --build build -j"$jobs" --target velmora_release_files
    (cd build && cpack)
    windows
    scripts/windows-zip.sh >/dev/null
    ls build/velmora_*.deb build/velmora-*.tar.gz build/velmora-*-windows-*.zip ;;
  windows)
    build windows
    windows
    ls build-windows/*.exe ;;
  test)
    build test
    status=0
    web_build || status=1
    (cd build && ctest -j"$jobs" -LE windows --output-on-failure) || status=1
    windows_test || status=1
    # The unit tests and the tools' fault tests again under the sanitizers
    # (the tools they run are the sanitizer builds), even when the first run
    # failed.
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
      -DVELMORA_CONTENT=OFF -DVELMORA_WERROR=ON >/dev/null
    cmake --build build-asan -j"$jobs"
    (cd build-asan && ctest -j"$jobs" -L 'unit|faults' --output-on-failure) || status=1
    [ $status -eq 0 ] || echo "velmora.sh test: some tests failed (see above)" >&2
    exit $status ;;
esac
