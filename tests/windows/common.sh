# Sourced by the Windows tests (run inside with-wine.sh). Sets `win` (the
# Windows build), `work` (a scratch folder, removed at exit) and helpers.
set -u
win=${VELMORA_WINDOWS_BUILD:?}
if [ ! -f "$win/velmora_window.exe" ]; then
  if [ -n "${VELMORA_WINDOWS_REQUIRED:-}" ]; then
    echo "FAIL: no Windows build in $win (scripts/windows-build.sh)"; exit 1
  fi
  echo "SKIP: no Windows build in $win: ./velmora.sh windows builds it"; exit 77
fi
work=$(mktemp -d /tmp/velmora-wintest-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The end of a test: its status from the failures counted.
finish() {
  [ $failures -eq 0 ] && { echo "passed"; exit 0; }
  echo "$failures failures"; exit 1
}
# Windows' console lines without their carriage returns.
unix_lines() { tr -d '\r'; }
# A fresh copy of the show's data and programs in a folder whose path has
# spaces, as a user unpacks the release.
stage_show() {  # FOLDER
  mkdir -p "$1"
  cp "$win"/*.exe "$VELMORA_DATA/demo.taa" "$VELMORA_DATA/kvor.mp3" "$1/"
}
