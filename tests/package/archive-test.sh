#!/usr/bin/env bash
# archive-test.sh ARCHIVE VERSION E2E_SCRIPT
#
# The release archive: it unpacks into one folder with the programs, the data,
# run.sh, INFO.txt and screenshot.png; run.sh, started from another (empty)
# folder under its own Xvfb, plays until the music starts and ends with
# status 0 on Escape.
set -u
archive=$(readlink -f "$1") version=$2 e2e=$3
work=$(mktemp -d /tmp/velmora-archive-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
[ -f "$archive" ] || fail "no archive $1 (make it with ./velmora.sh package)"
tar -xzf "$archive" -C "$work" || fail "cannot unpack $archive"
top="$work/velmora-$version-linux-x86_64"
[ -d "$top" ] || fail "the archive does not unpack into velmora-$version-linux-x86_64/"
for f in run.sh velmora_window velmora_full32 velmora_full16 taa velmora-play velmora-capture velmora-rehearse; do
  [ -x "$top/$f" ] || fail "$f missing or not executable"
done
for f in demo.taa kvor.mp3 INFO.txt screenshot.png; do
  [ -s "$top/$f" ] || fail "$f missing or empty"
done
grep -q "^Velmora $version" "$top/INFO.txt" || fail "INFO.txt does not name version $version"
grep -q "libsdl2" "$top/INFO.txt" || fail "INFO.txt lists no runtime packages"
file "$top/screenshot.png" | grep -q "PNG image data, 640 x 480" || fail "screenshot.png is no 640 x 480 PNG"
# The launcher reaches the rehearsal beside it (its usage errors need no display).
"$top/run.sh" --rehearse --help | grep -q "Page Up" || fail "run.sh --rehearse --help shows no keys"
"$top/run.sh" --rehearse --at 999 2>/dev/null; [ $? -eq 2 ] || fail "run.sh --rehearse --at 999: not a usage error"
# The e2e script starts run.sh in an empty folder of its own.
"$e2e" launcher "$top/run.sh" 24 none || fail "the unpacked show did not play"
echo "ok   unpacked and played from another folder"
