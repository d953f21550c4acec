#!/usr/bin/env bash
# velmora-sh-test.sh VELMORA_SH: the launcher's command line. A command with
# words it does not take, or web with a PORT that is not a port number, is
# refused at once with the usage line and status 2, before anything is
# installed or built; the commands it takes go on to the installer. Runs a
# copy of the script beside a stand-in installer that only says it was
# reached, so nothing is installed or built.
set -uo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/scripts"
cp "$1" "$dir/velmora.sh"
printf '#!/bin/sh\necho "installer reached: $*" >&2\nexit 1\n' >"$dir/scripts/install-deps.sh"
chmod +x "$dir/scripts/install-deps.sh"
fail=0

# ARGS... | status, and whether the installer was reached
while IFS='|' read -r args want reached; do
  eval "set -- $args"
  "$dir/velmora.sh" "$@" >"$dir/out" 2>"$dir/err"
  status=$?
  got_reached=no
  grep -q '^installer reached' "$dir/err" && got_reached=yes
  usage=no
  grep -q '^usage: .*velmora.sh run | test | build | web \[PORT\] | package | windows$' "$dir/err" && usage=yes
  if [ "$status" != "$want" ] || [ "$got_reached" != "$reached" ] || { [ "$want" = 2 ] && [ "$usage" != yes ]; }; then
    echo "FAIL velmora.sh $args: status $status (want $want), installer reached: $got_reached (want $reached)"
    sed 's/^/  /' "$dir/err"
    fail=1
  fi
done <<'CASES'
run extra|2|no
build --bogus|2|no
test now|2|no
package x|2|no
windows ''|2|no
web 8640 extra|2|no
web abc|2|no
web 70000|2|no
web -1|2|no
web 80.5|2|no
web ' 8640'|2|no
web ''|2|no
bogus|2|no
|2|no
run|1|yes
build|1|yes
web|1|yes
web 8640|1|yes
web 0|1|yes
web 65535|1|yes
CASES
[ $fail = 0 ] && echo "ok: the launcher's command line"
exit $fail
