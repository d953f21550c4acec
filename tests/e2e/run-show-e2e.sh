#!/usr/bin/env bash
# run-show-e2e.sh MODE SHOW DEPTH DATATOOL
#
# Runs one deliverable SHOW end to end on its own Xvfb screen of 640 x 480 at
# DEPTH bits, in a data folder made by DATATOOL (show-test-data), and checks
# what a viewer and the console see. MODE:
#   escape     small archive + 10 s of music: the console lines in order,
#              "Playing MP3" after the 300th frame, a screenshot that shows
#              drawing, Escape (xdotool) ends it with status 0
#   end        112 s of music started at 108 s (VELMORA_START_AT): the show
#              ends by itself with status 0 once the music passes 110.8 s
#   missing    started in a folder without demo.taa and kvor.mp3: starts,
#              shows black, says once on stderr which files it could not read,
#              why and in which folder, and that without music it will not
#              end by itself; Escape ends it with status 0
#   damaged    demo.taa cut in half: one line on stderr names the archive,
#              the folder, the first member that failed and how many did
#   folder     demo.taa is a folder, fifo: a named pipe: start-up does not
#   fifo       wait on it, one line says the archive is not a regular file
#              (these three: Escape ends the show with status 0)
#   nodisplay  no DISPLAY: a clear message and status 1
#   displayarg DISPLAY names no server, `-display` names ours: the show
#              starts there (GLUT's option), Escape ends it with status 0
#   launcher   SHOW is an installed launcher (velmora, run.sh) that finds the
#              data itself: started in an empty folder, the music starts,
#              Escape ends it with status 0 (DATATOOL is not used)
set -u
mode=$1 show=$2 depth=$3 datatool=$4
work=$(mktemp -d /tmp/velmora-e2e-XXXXXX)
data="$work/data"
mkdir -p "$data"
xvfb_pid="" show_pid=""

cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($mode, $(basename "$show"), ${depth}-bit): $*"
  for f in out err; do
    [ -f "$work/$f.txt" ] && { echo "--- std$f:"; cat "$work/$f.txt"; }
  done
  exit 1
}

# Its own server on a free display number (-displayfd picks one atomically).
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "640x480x$depth" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.txt" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.txt")"
  export DISPLAY=":$(head -n1 "$work/display")"
}

start_show() {
  (cd "$data" && exec "$show" "$@") >"$work/out.txt" 2>"$work/err.txt" &
  show_pid=$!
}

# Waits up to $2 seconds for a console line matching $1.
wait_for_line() {
  for _ in $(seq $(($2 * 10))); do
    grep -qE "$1" "$work/out.txt" && return 0
    kill -0 "$show_pid" 2>/dev/null || fail "the show ended early (waiting for /$1/)"
    sleep 0.1
  done
  fail "no line /$1/ within $2 s"
}

# Waits up to $1 seconds for the show to end; its status in $status.
wait_for_exit() {
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$show_pid" 2>/dev/null; then
      wait "$show_pid"
      status=$?
      show_pid=""
      return 0
    fi
    sleep 0.1
  done
  fail "the show did not end within $1 s"
}

# Mean brightness of the screen, 0 to 1.
screen_mean() {
  xwd -root -silent | convert xwd:- -format '%[fx:mean]' info:
}

press_escape() {
  xdotool search --sync --name '^Velmora/Taalbrix Productions$' >/dev/null \
    || fail "no window titled Velmora/Taalbrix Productions"
  xdotool key Escape
}

# Exactly one line on stderr names demo.taa, and it is /$1/ (after
# "velmora: cannot read demo.taa in FOLDER: ", the folder the show ran in).
check_archive_line() {
  local folder n
  folder=$(cd "$data" && pwd -P)
  n=$(grep -c 'demo\.taa' "$work/err.txt")
  [ "$n" = 1 ] || fail "want one line about demo.taa on stderr, got $n"
  grep -qE "^velmora: cannot read demo\.taa in $folder: $1\$" "$work/err.txt" \
    || fail "the line about demo.taa does not say /$1/ and the folder $folder"
}

# The console lines of start-up, in order, then the playing line; the same
# handle in the load line and the playing line.
check_console() {
  local want_playing=$1
  local patterns=(
    '^--GFX Init--$'
    '^Vendor    - .+$'
    '^Renderer  - .+ ver.+$'
    '^Texture   - ([0-9]+)x\1$'
    "^Buffer    - ${depth}bpp$"
    '^Z-Buffer  - [0-9]+bpp$'
    '^--Audio Init--$'
    '^Device 0: .+$'
    '^Adding \[kvor\.mp3\]\.\.\.\(MP3 Stream\)\.\.OK!\([0-9]+\)\.\.$'
    '^Loading\.\.\.$')
  local at=0 p n
  for p in "${patterns[@]}"; do
    n=$(grep -nE "$p" "$work/out.txt" | head -n1 | cut -d: -f1)
    [ -n "$n" ] || fail "console line /$p/ missing"
    [ "$n" -gt "$at" ] || fail "console line /$p/ out of order"
    at=$n
  done
  if [ "$want_playing" = yes ]; then
    local handle
    handle=$(sed -nE 's/^Adding \[kvor\.mp3\]\.\.\.\(MP3 Stream\)\.\.OK!\(([0-9]+)\)\.\.$/\1/p' "$work/out.txt")
    n=$(grep -nE "^Playing MP3 $handle$" "$work/out.txt" | head -n1 | cut -d: -f1)
    [ -n "$n" ] || fail "no 'Playing MP3 $handle' line"
    [ "$n" -gt "$at" ] || fail "'Playing MP3' before 'Loading...'"
    [ "$(grep -c '^Playing MP3' "$work/out.txt")" = 1 ] || fail "the music was started more than once"
  fi
}

case "$mode" in
  nodisplay)
    (cd "$data" && env -u DISPLAY "$show") >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    [ "$status" = 1 ] || fail "status $status, want 1"
    grep -q "no display" "$work/err.txt" || fail "no clear message on stderr"
    ;;
  escape)
    "$datatool" "$data" 10 visible || fail "could not make the data folder"
    start_xvfb
    start_show
    # The music starts after the 300th frame; a software renderer draws a
    # few frames a second.
    wait_for_line '^Playing MP3' 480
    sleep 1
    mean=$(screen_mean)
    awk -v m="$mean" 'BEGIN { exit !(m > 0.01) }' || fail "the screen is (nearly) black: mean $mean"
    press_escape
    wait_for_exit 30
    [ "$status" = 0 ] || fail "Escape: status $status, want 0"
    check_console yes
    ;;
  end)
    "$datatool" "$data" 112 visible || fail "could not make the data folder"
    start_xvfb
    export VELMORA_START_AT=108
    start_show
    wait_for_line '^Playing MP3' 480
    # From 108 s the show has about 2.8 s of music left.
    wait_for_exit 60
    [ "$status" = 0 ] || fail "end of show: status $status, want 0"
    check_console yes
    ;;
  missing)
    start_xvfb
    start_show
    wait_for_line '^Loading\.\.\.$' 60
    sleep 3
    kill -0 "$show_pid" 2>/dev/null || fail "the show ended without its files"
    mean=$(screen_mean)
    awk -v m="$mean" 'BEGIN { exit !(m < 0.001) }' || fail "without data the screen should be black: mean $mean"
    press_escape
    wait_for_exit 30
    [ "$status" = 0 ] || fail "Escape: status $status, want 0"
    check_console no
    check_archive_line 'No such file or directory; the show goes on without its pictures'
    folder=$(cd "$data" && pwd -P)
    [ "$(grep -c 'kvor\.mp3' "$work/err.txt")" = 2 ] || fail "want two lines about kvor.mp3: the audio line and ours"
    grep -qE "^velmora: no music: kvor\.mp3 in $folder cannot be played .*does not end by itself: Escape ends it$" \
      "$work/err.txt" || fail "no line that says the music is missing, where, and that the show will not end"
    ;;
  damaged|folder|fifo)
    "$datatool" "$data" 10 visible || fail "could not make the data folder"
    case "$mode" in
      damaged)
        truncate -s $(($(stat -c %s "$data/demo.taa") / 2)) "$data/demo.taa"
        want='[a-z_0-9]+\.tga: .+ \([0-9]+ of [0-9]+ pictures\); the show goes on without them' ;;
      *)
        rm "$data/demo.taa"
        if [ "$mode" = folder ]; then mkdir "$data/demo.taa"; else mkfifo "$data/demo.taa"; fi
        want='not a regular file; the show goes on without its pictures' ;;
    esac
    start_xvfb
    start_show
    wait_for_line '^Loading\.\.\.$' 60
    press_escape
    wait_for_exit 30
    [ "$status" = 0 ] || fail "Escape: status $status, want 0"
    check_console no
    check_archive_line "$want"
    ;;
  launcher)
    start_xvfb
    start_show
    wait_for_line '^Playing MP3' 480
    press_escape
    wait_for_exit 30
    [ "$status" = 0 ] || fail "Escape: status $status, want 0"
    check_console yes
    ;;
  displayarg)
    start_xvfb
    ours=$DISPLAY
    DISPLAY=:4711 start_show -display "$ours"
    wait_for_line '^Loading\.\.\.$' 60
    press_escape
    wait_for_exit 30
    [ "$status" = 0 ] || fail "Escape: status $status, want 0"
    check_console no
    ;;
  *)
    echo "usage: $0 escape|end|missing|damaged|folder|fifo|nodisplay|displayarg|launcher SHOW DEPTH DATATOOL" >&2
    exit 2 ;;
esac
echo "ok ($mode, $(basename "$show"), ${depth}-bit)"
