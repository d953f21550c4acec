#!/usr/bin/env bash
# scripts/windows-deps.sh PREFIX: builds the Windows build's third-party
# libraries (freeglut, libmpg123) as static MinGW-w64 libraries into PREFIX,
# from Debian's own source packages.
#
# The sources come through a private apt configuration (under PREFIX/apt)
# whose source entries name the archives and suites the machine's own apt
# sources name; the system's apt configuration and lists stay untouched. apt
# checks the signed indexes; every file is fetched by apt's own helper with
# the SHA-256 that the signed index gives, so a damaged or altered file
# stops the build. A library is built once and reused while its Debian
# version is unchanged (PREFIX/stamps/NAME holds the version built).
set -euo pipefail
prefix=${1:?usage: windows-deps.sh PREFIX}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
jobs=${VELMORA_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
aptdir=$prefix/apt
mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/sources.list.d" \
  "$prefix/src" "$prefix/stamps"

# deb-src entries for every deb entry of the system's sources (deb822 files
# and one-line lists alike).
private=$aptdir/sources.list.d/velmora-src.sources
: > "$private"
shopt -s nullglob
for f in /etc/apt/sources.list.d/*.sources; do
  awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*deb([ \n]|$)/ {
         out=""; n=split($0, lines, "\n")
         for (i=1;i<=n;i++) { l=lines[i]; if (l ~ /^#/) continue
           if (l ~ /^Types:/) l="Types: deb-src"; out=out l "\n" }
         printf "%s\n", out }' "$f" >> "$private"
done
: > "$aptdir/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$aptdir/sources.list"
done
[ -s "$private" ] || [ -s "$aptdir/sources.list" ] || {
  echo "windows-deps: the machine's apt sources name no archive to take source packages from" >&2; exit 1; }
apt=(apt-get -q -o Dir::Etc::sourcelist="$aptdir/sources.list" -o Dir::Etc::sourceparts="$aptdir/sources.list.d"
     -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache" -o APT::Sandbox::User=root)

# The version apt would fetch; the indexes are refreshed only when a library
# must be built (or when there are none yet).
version_of() { "${apt[@]}" source --print-uris "$1" 2>/dev/null | awk '$2 ~ /\.dsc$/ { sub(/^[^_]*_/, "", $2); sub(/\.dsc$/, "", $2); print $2; exit }'; }
updated=false
refresh() {
  $updated && return 0
  "${apt[@]}" update >"$aptdir/update.log" 2>&1 || { cat "$aptdir/update.log" >&2; echo "windows-deps: apt update of the source indexes failed" >&2; exit 1; }
  updated=true
}
[ -n "$(ls "$aptdir/lists" 2>/dev/null | grep -v partial || true)" ] || refresh

# Fetches and unpacks source package $1 into src/, printing its folder. Every
# file the index names is fetched with its SHA-256 (a missing signature file,
# such as the .asc some packages' .dsc name, is skipped: the index signed the
# checksums already).
fetch_source() {
  local name=$1 version=$2 dir=$prefix/src/$1-$2
  rm -rf "$dir" && mkdir -p "$dir"
  local uris
  uris=$("${apt[@]}" source --print-uris "$name") || return 1
  local dsc=""
  while read -r uri file size hash; do
    case "$file" in *.asc) continue ;; esac
    uri=${uri//\'/}
    /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$uri" "$dir/$file" "$hash" >/dev/null \
      || { echo "windows-deps: cannot fetch $file (or its checksum is wrong)" >&2; return 1; }
    case "$file" in *.dsc) dsc=$file ;; esac
  done < <(printf '%s\n' "$uris" | grep "^'" )
  [ -n "$dsc" ] || { echo "windows-deps: no .dsc for $name" >&2; return 1; }
  (cd "$dir" && dpkg-source --no-check -x "$dsc" tree >/dev/null)
  echo "$dir/tree"
}

build_freeglut() {
  local tree=$1
  cmake -S "$tree" -B "$tree/_build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_DEMOS=OFF \
    -DFREEGLUT_GLES=OFF >/dev/null
  cmake --build "$tree/_build" -j"$jobs" >/dev/null
  cmake --install "$tree/_build" >/dev/null
}

# libmpg123 only (no output modules, no network); the build machine's
# pkg-config is kept away so configure finds none of its libraries.
build_mpg123() {
  local tree=$1
  (cd "$tree" && PKG_CONFIG_LIBDIR=/nonexistent ./configure -q --host=$host CC=$host-gcc-posix \
     --prefix="$prefix" --enable-static --disable-shared --with-cpu=x86-64 --disable-modules \
     --enable-network=no --with-audio=dummy --disable-components --enable-libmpg123 >/dev/null \
   && make -s -j"$jobs" src/libmpg123/libmpg123.la >/dev/null)
  install -d "$prefix/lib" "$prefix/include"
  install -m 644 "$tree/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
  install -m 644 "$tree/src/libmpg123/mpg123.h" "$tree/src/include/fmt123.h" "$prefix/include/" 2>/dev/null \
    || install -m 644 "$tree/src/libmpg123/mpg123.h" "$tree/src/libmpg123/fmt123.h" "$prefix/include/"
}

top=$(cd "$(dirname "$0")/.." && pwd)
for name in freeglut mpg123; do
  v=$(version_of $name)
  if [ -z "$v" ]; then refresh; v=$(version_of $name); fi
  [ -n "$v" ] || { echo "windows-deps: apt knows no source package $name" >&2; exit 1; }
  if [ "$(cat "$prefix/stamps/$name" 2>/dev/null)" = "$v" ]; then continue; fi
  refresh
  echo "windows-deps: building $name $v for Windows"
  tree=$(fetch_source $name "$v")
  build_$name "$tree"
  rm -rf "$prefix/src/$name-$v"
  echo "$v" > "$prefix/stamps/$name"
done
