#!/usr/bin/env bash
# version-test.sh VERSION PROGRAM...
#
# Every program answers --version with "NAME (Velmora) VERSION" on standard
# output and status 0, VERSION being the project's.
set -u
version=$1
shift
failed=0
for program in "$@"; do
  name=$(basename "$program")
  out=$(env -u DISPLAY "$program" --version 2>&1)
  status=$?
  if [ $status -ne 0 ] || [ "$out" != "$name (Velmora) $version" ]; then
    echo "FAIL $name --version: status $status, output '$out'"
    failed=1
  else
    echo "ok   $out"
  fi
done
exit $failed
