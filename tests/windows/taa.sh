#!/usr/bin/env bash
# taa.exe against the Linux taa, both run in the same copy of the shared
# corpus (relative names, so the messages that name a file are the same):
#   - list and test of every archive (with the password "password" and
#     without): the same lines (Windows' line endings aside), CRCs included,
#     and the same exit status;
#   - every member that tests OK extracted by both: the same bytes; one
#     through standard output too (no line-ending translation);
#   - the errors a user can cause: a damaged archive, an output folder that
#     cannot be written to (under Wine an immutable folder: even root may
#     not create a file in it; on Linux a user's folder without the right) and one that
#     does not exist: the same lines and status;
#     and the show without its pictures behaves as on Linux;
#   - a non-ASCII folder and password: the same archive as on Linux, read by
#     both and by unar; Windows' errors and device names in words; member
#     names that would leave the folder on Windows (drive, stream, device).
. "$(dirname "$0")/common.sh"
corpus="$work/the corpus"
mkdir -p "$corpus"
cp "$VELMORA_RAR_CORPUS"/* "$corpus/"
cp "$VELMORA_DATA/demo.taa" "$corpus/"
cp "$win/taa.exe" "$corpus/"
head -c 30000 "$VELMORA_DATA/demo.taa" >"$corpus/cut.taa"
cd "$corpus"

# same NAME ARGS...: runs both with ARGS; their output (stdout, then stderr)
# and status must match.
same() {
  local name=$1; shift
  "$VELMORA_NATIVE_TAA" "$@" >"$work/n.out" 2>"$work/n.err"; local ns=$?
  "$WINE" taa.exe "$@" 2>"$work/w.err" | unix_lines >"$work/w.out"; local ws=${PIPESTATUS[0]}
  unix_lines <"$work/w.err" >"$work/w.err2"
  if [ $ns -ne $ws ]; then fail "$name: status $ws, on Linux $ns"; fi
  if ! diff "$work/n.out" "$work/w.out" >"$work/d" || ! diff "$work/n.err" "$work/w.err2" >>"$work/d"; then
    fail "$name: the output differs (< Linux, > Windows):"; head -20 "$work/d"
  fi
}

archives=0 members=0
for a in *.rar *.taa test_read_splitted_rar_aa test_read_format_rar_sfx.exe; do
  [ -f "$a" ] || continue
  archives=$((archives + 1))
  same "list $a" list "$a"
  same "test $a" test "$a"
  same "test $a -p password" test "$a" -p password
  # Every member that tests OK, extracted by both.
  "$VELMORA_NATIVE_TAA" test "$a" -p password 2>/dev/null | sed -n 's/^OK *[0-9]*  //p' \
    | sed 's/  (warning: wrong header CRC)$//' >"$work/members"
  n=0
  while IFS= read -r m; do
    n=$((n + 1))
    "$VELMORA_NATIVE_TAA" extract "$a" "$m" -p password -o "$work/n.$n" >/dev/null 2>&1
    "$WINE" taa.exe extract "$a" "$m" -p password -o "w.$n" >/dev/null 2>&1
    if ! cmp -s "$work/n.$n" "w.$n"; then fail "extract $a $m: not the same bytes"; fi
    rm -f "w.$n"
    members=$((members + 1))
  done <"$work/members"
done
echo "$archives archives, $members members extracted by both"
[ $archives -ge 25 ] && [ $members -ge 20 ] || fail "too little of the corpus was compared"

# A member of the show's archive for the cases below.
member=$("$VELMORA_NATIVE_TAA" test demo.taa | sed -n 's/^OK *[0-9]*  //p' | head -1)
[ -n "$member" ] || fail "no member of demo.taa tests OK"

# Standard output carries the member's bytes untouched.
"$WINE" taa.exe extract demo.taa "$member" -o - >"$work/stdout.bin" 2>/dev/null
"$VELMORA_NATIVE_TAA" extract demo.taa "$member" -o - >"$work/stdout.native" 2>/dev/null
[ -s "$work/stdout.native" ] && cmp -s "$work/stdout.bin" "$work/stdout.native" \
  || fail "extract to standard output: not the member's bytes"

# The errors.
same "a damaged archive (test)" test cut.taa
same "a damaged archive (extract)" extract cut.taa "$member" -o x.out
same "a damaged header" test bad-header-crc.rar
same "a missing archive" list nothing.rar
# A folder the user may not write to: on Linux as a user without the right
# (root may write anywhere), under Wine an immutable folder, which even root
# cannot write to (Windows knows only "access denied" for both).
mkdir locked && chmod 555 locked && chmod 755 "$work"
setpriv --reuid=65534 --regid=65534 --clear-groups "$VELMORA_NATIVE_TAA" extract demo.taa "$member" -o locked/x.out \
  >"$work/n.out" 2>"$work/n.err"; ns=$?
chattr +i locked
"$WINE" taa.exe extract demo.taa "$member" -o locked/x.out 2>&1 >/dev/null | unix_lines >"$work/w.err"; ws=${PIPESTATUS[0]}
chattr -i locked
[ $ns -eq $ws ] && diff "$work/n.err" "$work/w.err" \
  || fail "an output folder that cannot be written to: status $ws (Linux $ns), or the message differs (< Linux, > Windows)"
same "an output folder that does not exist" extract demo.taa "$member" -o nowhere/x.out
ls -A locked | grep -q . && fail "a file was left in the folder that cannot be written to"

# Names and passwords beyond the ANSI code page: UTF-8 on both systems (Wine
# takes the command line in the locale's character set, UTF-8 here). An
# archive made by taa.exe in a folder "Ωmega ünï" with a password outside
# the ANSI code page is the Linux taa's archive byte for byte; each reads the
# other's, and unar reads it (a non-ASCII member name tells unar the UTF-8).
wine_utf8() { LC_ALL=C.UTF-8 "$WINE" "$@"; }
uni="Ωmega ünï" pw="pässwörd Ω"
mkdir "$uni" && for i in $(seq 300); do echo "moo $i"; done >"$uni/kuh ü.txt"
wine_utf8 taa.exe create -p "$pw" "$uni/w.taa" "$uni/kuh ü.txt" >"$work/w.out" 2>&1 \
  || { fail "create in a non-ASCII folder:"; cat "$work/w.out"; }
LC_ALL=C.UTF-8 "$VELMORA_NATIVE_TAA" create -p "$pw" "$uni/n.taa" "$uni/kuh ü.txt"
cmp -s "$uni/w.taa" "$uni/n.taa" || fail "taa.exe and taa made different archives of the same file and password"
"$VELMORA_NATIVE_TAA" test "$uni/w.taa" -p "$pw" >/dev/null 2>&1 || fail "taa test on Linux: taa.exe's archive fails"
wine_utf8 taa.exe test "$uni/n.taa" -p "$pw" >/dev/null 2>&1 || fail "taa.exe test: the Linux archive fails"
LC_ALL=C.UTF-8 unar -q -D -p "$pw" -o "$work/unar" "$uni/w.taa" >/dev/null 2>&1 \
  && cmp -s "$work/unar/$uni/kuh ü.txt" "$uni/kuh ü.txt" || fail "unar does not open taa.exe's archive"
wine_utf8 taa.exe extract "$uni/w.taa" "$uni/kuh ü.txt" -p "$pw" -o "$uni/out ü.txt" >/dev/null 2>&1 \
  && cmp -s "$uni/out ü.txt" "$uni/kuh ü.txt" || fail "extract into a non-ASCII folder: not the member"
ls -A "$uni" | grep -q '^[.]' && fail "a temporary file was left in $uni"

# Windows' errors in words, not "Input/output error": device names as targets
# (CON, NUL, with an extension too) are not regular files; a name Windows does
# not allow is said to be one.
wine_says() {  # STATUS TEXT ARGS...: taa.exe's status and a line with TEXT
  local status=$1 text=$2; shift 2
  wine_utf8 taa.exe "$@" >/dev/null 2>"$work/w.err"; local ws=$?
  [ $ws -eq "$status" ] && grep -qF -- "$text" "$work/w.err" && ! grep -q "Input/output error" "$work/w.err" \
    || { fail "taa.exe $*: status $ws (expected $status), not \"$text\":"; cat "$work/w.err"; }
}
wine_says 1 "NUL is not a regular file" extract demo.taa "$member" -o NUL
wine_says 1 "CON is not a regular file" extract demo.taa "$member" -o CON
wine_says 1 "$uni/nul.txt is not a regular file" extract demo.taa "$member" -o "$uni/nul.txt"
wine_says 1 "com1.taa is not a regular file" create com1.taa "$uni/kuh ü.txt"
wine_says 1 "a<b.txt: not a valid name on Windows" extract demo.taa "$member" -o "a<b.txt"
wine_says 1 "nowhere.taa: No such file or directory" list nowhere.taa

# Member names that Windows takes for another drive, a stream or a device
# are extracted under the name Windows' rules make of them, in this folder,
# with a line saying so; a name that leaves nothing is refused.
mkdir names && cp taa.exe names/ && cd names
"$VELMORA_NAMED_ARCHIVE" h.rar "C:evil.txt" "a.txt:stream" NUL con.txt "trail. . " 'q?u*.txt' "C:"
rm -f "$WINEPREFIX/drive_c/evil.txt"
k=0
for pair in "C:evil.txt|evil.txt" "a.txt:stream|a.txt_stream" "NUL|_NUL" "con.txt|_con.txt" "trail. . |trail" \
  'q?u*.txt|q_u_.txt'; do
  k=$((k + 1)) m=${pair%%|*} f=${pair#*|}
  "$WINE" taa.exe extract h.rar "$m" >/dev/null 2>"$work/w.err"; ws=$?
  [ $ws -eq 0 ] && [ "$(cat "$f" 2>/dev/null)" = "member $k" ] && grep -qF "is written as '$f'" "$work/w.err" \
    || { fail "member '$m': status $ws, not written as '$f' with a line:"; cat "$work/w.err"; }
done
[ -e "$WINEPREFIX/drive_c/evil.txt" ] && { fail "member 'C:evil.txt' was written to drive C"; rm -f "$WINEPREFIX/drive_c/evil.txt"; }
"$WINE" taa.exe extract h.rar "C:" >/dev/null 2>"$work/w.err"; ws=$?
[ $ws -eq 2 ] && grep -qF "member name 'C:' names no file that Windows can hold" "$work/w.err" \
  || { fail "member 'C:': status $ws:"; cat "$work/w.err"; }
left=$(ls -A | grep -vxF -e taa.exe -e h.rar -e evil.txt -e a.txt_stream -e _NUL -e _con.txt -e trail -e q_u_.txt)
[ -z "$left" ] || fail "other files in the folder: $left"
cd ..

# The show without its pictures (demo.taa): on Linux it plays to its end with
# empty pictures, its console lines as with them, and one line on stderr
# names the archive, why and the folder; the same lines, status and stderr
# line here (from 108 s of the music, so that both end soon).
mkdir "no data" && cp "$win/velmora_window.exe" "$VELMORA_DATA/kvor.mp3" "no data/"
(cd "no data" && VELMORA_START_AT=108 timeout 300 "$WINE" velmora_window.exe) >"$work/w.out" 2>"$work/w.err"; ws=$?
mkdir "$work/native-no-data" && cp "$VELMORA_DATA/kvor.mp3" "$work/native-no-data/"
(cd "$work/native-no-data" && VELMORA_START_AT=108 timeout 300 "$VELMORA_TESTS/with-xvfb.sh" 24 "$VELMORA_NATIVE_SHOW") \
  >"$work/n.out" 2>"$work/n.err"; ns=$?
[ $ws -eq $ns ] || fail "without demo.taa: status $ws, on Linux $ns"
unix_lines <"$work/w.out" | sed -E 's/^(Z-Buffer  - )[0-9]+bpp$/\1-/' >"$work/w.txt"
sed -E 's/^(Z-Buffer  - )[0-9]+bpp$/\1-/' "$work/n.out" >"$work/n.txt"
diff "$work/n.txt" "$work/w.txt" || fail "without demo.taa: the console lines differ (< Linux, > Windows)"
for side in n w; do
  unix_lines <"$work/$side.err" >"$work/$side.errlines"
  [ "$(grep -c 'demo\.taa' "$work/$side.errlines")" = 1 ] \
    && grep -qE '^velmora: cannot read demo\.taa in .*no.data: No such file or directory; the show goes on without its pictures$' \
      "$work/$side.errlines" \
    || fail "without demo.taa ($side): not one line naming demo.taa, the folder and why: $(cat "$work/$side.errlines")"
done
finish
