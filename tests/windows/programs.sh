#!/usr/bin/env bash
# The Windows programs are static console programs: objdump lists only
# Windows' own DLLs (no MinGW runtime, no third-party DLL), the subsystem is
# the console's, and each answers --version as the Linux build does.
. "$(dirname "$0")/common.sh"
# Windows' own: the kernel, the C run-time it ships, the window system,
# graphics, OpenGL, the multimedia library and shell helpers.
system='^(kernel32|msvcrt|user32|gdi32|opengl32|glu32|winmm|shlwapi|advapi32|shell32|ole32|ws2_32|imm32|comdlg32|version)\.dll$'
version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$VELMORA_TESTS/../CMakeLists.txt")
for prog in velmora_window velmora_full32 velmora_full16 taa velmora-play velmora-rehearse; do
  exe=$win/$prog.exe
  [ -f "$exe" ] || { fail "no $prog.exe"; continue; }
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  others=$(printf '%s\n' "$dlls" | grep -Ev "$system" || true)
  [ -z "$others" ] || fail "$prog.exe needs DLLs that Windows lacks: $others"
  x86_64-w64-mingw32-objdump -p "$exe" | grep -q 'Subsystem.*(Windows CUI)' || fail "$prog.exe is not a console program"
  out=$("$WINE" "$exe" --version 2>&1 | unix_lines); status=$?
  [ "$out" = "$prog (Velmora) $version" ] || fail "$prog.exe --version said: $out"
  echo "$prog.exe: $(printf '%s' "$dlls" | tr '\n' ' ')"
done
# The three builds differ only in their settings: their code is the same size.
sizes=$(for b in window full32 full16; do x86_64-w64-mingw32-size -A "$win/velmora_$b.exe" | awk '$1==".text"{print $2}'; done | sort -u | wc -l)
[ "$sizes" -eq 1 ] || fail "the three builds' code differs in size"
finish
