#!/usr/bin/env bash
# check-layers.sh CMAKE BUILD_DIR (LIBRARY HIGHER_HEADER)...
#
# For each library: its probe with one of its own headers must build; its
# probe with HIGHER_HEADER must fail because the compiler finds no such file
# (any other failure is a fault of the probe, not a proof of the layering).
set -u
cmake=$1 build=$2
shift 2
failed=0
while [ $# -ge 2 ]; do
  lib=$1 higher=$2
  shift 2
  if ! out=$("$cmake" --build "$build" --target "layer_probe_${lib}_own" 2>&1); then
    echo "FAIL $lib: its own header does not build:"
    echo "$out" | tail -n 20
    failed=1
    continue
  fi
  if out=$("$cmake" --build "$build" --target "layer_probe_${lib}_higher" 2>&1); then
    echo "FAIL $lib: including $higher builds, but it belongs to a higher layer"
    failed=1
  elif ! grep -qF "$higher: No such file or directory" <<<"$out"; then
    echo "FAIL $lib: including $higher fails, but not for want of the file:"
    echo "$out" | tail -n 20
    failed=1
  else
    echo "ok   $lib cannot include $higher"
  fi
done
exit $failed
