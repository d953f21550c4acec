#!/usr/bin/env bash
# scripts/music-vs-corpus.sh [BUILD_DIR] [MP3...]
# Our music beside music people made and released: the measures of
# docs/music.md (recurrence, novelty boundaries, onsets, roughness, held
# narrow peaks, anti-phase share, breakdowns, loudness, loudness range,
# climax height and position) for BUILD_DIR/data/kvor.mp3 (default build/)
# and any further MP3s given (e.g. an earlier render, to compare), beside
# the corpus's median and 10th-90th percentile.
#
# A measurement like the benchmarks, not a test: it installs what it needs
# on demand (Debian's nexuiz-music, 17 electronic soundtrack tracks; numpy)
# and is not part of the test command. The corpus's figures are cached in
# BUILD_DIR/music-vs-corpus/, so a second run measures only ours (about a
# minute; the first about five on a loaded two-core machine).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
[ $# -gt 0 ] && shift
mp3=$build/data/kvor.mp3
[ -f "$mp3" ] || { echo "music-vs-corpus: no $mp3 (build the data first: cmake --build $build --target velmora_data)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "music-vs-corpus: needs ffmpeg (scripts/install-deps.sh run)" >&2; exit 1; }

install() { # PACKAGE...: Debian packages, installed once on demand
  local missing=()
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return
  echo "music-vs-corpus: installing ${missing[*]}" >&2
  if [ "$(id -u)" = 0 ]; then
    flock /tmp/apt.lock apt-get install -y "${missing[@]}" >&2
  else
    echo "music-vs-corpus: run as root, or install: ${missing[*]}" >&2
    exit 1
  fi
}
install nexuiz-music python3-numpy

# The corpus: nexuiz-music's soundtrack, unpacked from its archive. Its one
# file under a minute (a sound effect, thunder.ogg) is not music and is left out.
work=$build/music-vs-corpus
mkdir -p "$work/corpus"
pk3=/usr/share/games/nexuiz/data/music.pk3
[ -f "$pk3" ] || { echo "music-vs-corpus: nexuiz-music has no $pk3" >&2; exit 1; }
/usr/bin/python3 - "$pk3" "$work/corpus" <<'EOF'
import os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for info in z.infolist():
    name = os.path.basename(info.filename)
    if not name.endswith(".ogg") or info.file_size < 1000000:
        continue
    out = os.path.join(sys.argv[2], name)
    if not os.path.exists(out) or os.path.getsize(out) != info.file_size:
        with open(out, "wb") as f:
            f.write(z.read(info))
EOF
args=(--cache "$work/cache.json" --json "$work/figures.json" --ours "$mp3")
for extra in "$@"; do args+=(--ours "$extra"); done
for track in "$work"/corpus/*.ogg; do args+=(--corpus "$track"); done
/usr/bin/python3 "$here/music-measures.py" "${args[@]}"
