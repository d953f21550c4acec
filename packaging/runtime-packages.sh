#!/usr/bin/env bash
# runtime-packages.sh PROGRAM...
#
# Prints the Debian packages (with versions) that PROGRAMs need at run time,
# as dpkg-shlibdeps finds them from the shared libraries they link: the same
# tool and answer as the .deb's Depends. One package a line.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
printf 'Source: velmora\n\nPackage: velmora\nArchitecture: any\n' >"$work/debian/control"
programs=()
for p in "$@"; do programs+=("$(readlink -f "$p")"); done
deps=$(cd "$work" && dpkg-shlibdeps -O "${programs[@]}" 2>/dev/null)
deps=${deps#shlibs:Depends=}
tr ',' '\n' <<<"$deps" | sed 's/^ *//'
