#!/usr/bin/env bash
# deb-test.sh DEB VERSION E2E_SCRIPT
#
# The Debian package on this machine: lintian finds no errors; apt-get
# installs it; `velmora`, started in an empty folder under its own Xvfb,
# plays until the music starts and ends with status 0 on Escape; taa answers
# --version; man finds the pages; apt-get purges it and nothing of it is left.
# Needs root (or sudo without a password): otherwise skipped (status 77).
# Whatever fails, a package that this test installed is removed again.
set -u
deb=$(readlink -f "$1") version=$2 e2e=$3
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then sudo="sudo -n"; else
    echo "SKIP: installing a package needs root or sudo"
    exit 77
  fi
fi
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)
work=$(mktemp -d /tmp/velmora-deb-XXXXXX)
installed=no

cleanup() {
  if [ $installed = yes ]; then "${apt[@]}" purge velmora >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

[ -f "$deb" ] || fail "no package $1 (make it with ./velmora.sh package)"
if dpkg-query -W -f='${db:Status-Status}' velmora 2>/dev/null | grep -q installed; then
  fail "velmora is installed already: remove it first (apt-get purge velmora)"
fi

lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.txt" 2>&1 \
  || { cat "$work/lintian.txt"; fail "lintian reports errors"; }
echo "lintian: $(grep -c '^E:' "$work/lintian.txt") errors, $(grep -c '^W:' "$work/lintian.txt") warnings"
grep '^W:' "$work/lintian.txt"

installed=yes
"${apt[@]}" install "$deb" >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt"; fail "apt-get install"; }
dpkg -L velmora >"$work/files.txt"

# Debian's PATH for users has /usr/games; the e2e script starts the launcher
# in an empty folder of its own.
launcher=$(PATH="/usr/games:$PATH" command -v velmora) || fail "velmora is not on the path"
"$e2e" launcher "$launcher" 24 none || fail "the installed show did not play"

out=$(taa --version) || fail "taa --version: status $?"
[ "$out" = "taa (Velmora) $version" ] || fail "taa --version says '$out'"
PATH="/usr/games:$PATH" velmora --rehearse --help | grep -q "Page Up" \
  || fail "velmora --rehearse --help does not reach velmora-rehearse"
for page in taa velmora-play velmora-capture velmora-rehearse velmora velmora_window; do
  man -w "$page" >/dev/null || fail "man -w $page finds no page"
done
echo "ok   installed: velmora plays, taa --version, man pages"

"${apt[@]}" purge velmora >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt"; fail "apt-get purge"; }
installed=no
dpkg-query -W -f='${db:Status-Status}' velmora 2>/dev/null | grep -q installed \
  && fail "dpkg still knows velmora after the purge"
left=""
while read -r path; do
  # Folders that other packages share may stay; files and our own folders not.
  case "$path" in
    /usr/share/velmora|/usr/share/doc/velmora) [ -e "$path" ] && left="$left $path" ;;
    *) [ -e "$path" ] && [ ! -d "$path" ] && left="$left $path" ;;
  esac
done <"$work/files.txt"
[ -z "$left" ] || fail "left behind after the purge:$left"
echo "ok   purged: nothing of its $(wc -l <"$work/files.txt") paths is left"
