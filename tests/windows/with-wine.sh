#!/usr/bin/env bash
# with-wine.sh COMMAND [ARGS...]
# Runs COMMAND with Wine ready for the Windows programs: a private Wine prefix
# ($VELMORA_WINE_PREFIX, made on first use: about 15 s and 700 MB, then
# reused), a private Xvfb server of 1024 x 768 (a 640 x 480 window on a
# 640 x 480 screen gets less than 640 x 480 inside its frame under Wine),
# and a Wine server started before COMMAND and stopped after it (a program
# whose output is piped otherwise waits for a server that outlives it).
# COMMAND runs `$WINE program.exe ...`. Exit status: COMMAND's, or 1 when
# Wine or the display does not start.
# One at a time per prefix: a Wine server keeps the display it started with.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# Debian's wine64 package keeps its programs in /usr/lib/wine (the package
# wine adds the command wine).
WINE=$(command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true)
[ -n "$WINE" ] || { echo "with-wine: wine64 is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
WINESERVER=${WINE%/*}/wineserver
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)
export WINE WINESERVER
export WINEPREFIX=${VELMORA_WINE_PREFIX:-/tmp/velmora-wine-$(id -u)}
# No Mono or Gecko installer; no ALSA driver (no sound card: its probe fills
# stderr), so Wine's sound goes through its PulseAudio driver only.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
# Wine's sound driver must never start a sound server of its own.
export PULSE_CLIENTCONFIG=$here/no-autospawn.conf

dir=$(mktemp -d /tmp/velmora-wine-run-XXXXXX)
xvfb=""
cleanup() {
  $WINESERVER -k 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "with-wine: Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"

if [ ! -f "$WINEPREFIX/.velmora-ready" ]; then
  rm -rf "$WINEPREFIX"
  "$WINE" wineboot -i >"$dir/wineboot.log" 2>&1
  $WINESERVER -w
  # No window manager to wait for: Wine manages its windows itself, so a GL
  # program ends in about a second, not three.
  "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$dir/wineboot.log" 2>&1
  $WINESERVER -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "with-wine: the Wine prefix was not made:" >&2; cat "$dir/wineboot.log" >&2; exit 1; }
  touch "$WINEPREFIX/.velmora-ready"
fi
# The server first, detached, so that the programs' pipes end with them.
$WINESERVER -p >/dev/null 2>&1
"$WINE" cmd /c exit >/dev/null 2>&1
"$@"
