#!/usr/bin/env bash
# install-deps-test.sh INSTALL_DEPS: which packages each command gets, from
# the project's own list and from a small list of our own, and the errors of
# a list with a slip in it. Only --list runs: nothing is installed.
set -uo pipefail
script=$1
fail=0
check() { # NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2], got [$3]"
    fail=1
  fi
}
list() { "$@" 2>/dev/null | tr '\n' ' ' | sed 's/ $//'; }

# A list of our own, beside a copy of the script (it reads the list beside it).
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$script" "$dir/install-deps.sh"
cat >"$dir/packages.txt" <<'LIST'
# comment
a build
b run test   # trailing comment
   # indented comment
c web

d windows test package
LIST
while read -r command expected; do
  check "fixture $command" "$expected" "$(list "$dir/install-deps.sh" --list "$command")"
done <<'CASES'
build a
run a b
test a b d
web a c
package a d
windows a d
CASES

# Usage errors: status 2, nothing printed on standard output.
for args in "--list runn" "--list" "--list run test" "run test" "bogus"; do
  # shellcheck disable=SC2086
  out=$("$dir/install-deps.sh" $args 2>/dev/null)
  check "usage '$args' status" 2 $?
  check "usage '$args' output" "" "$out"
done

# A slip in the list stops with the line, never drops the package.
for bad in "e" "f runn" "g build tset"; do
  printf 'a build\n%s\n' "$bad" >"$dir/packages.txt"
  err=$("$dir/install-deps.sh" --list build 2>&1 >/dev/null)
  check "bad line '$bad' status" 1 "$(
    "$dir/install-deps.sh" --list build >/dev/null 2>&1
    echo $?
  )"
  case $err in *packages.txt:2:*) ;; *) check "bad line '$bad' message" "packages.txt:2: ..." "$err" ;; esac
done

# The project's list: what building and playing need is in every command's
# list; the run list holds nothing that only tests, the web build or the
# releases use; the test list holds every package but the Windows ones.
base=$(list "$script" --list build)
for command in run test web package windows; do
  full=" $(list "$script" --list "$command") "
  for p in $base; do
    case $full in *" $p "*) ;; *) check "$command has $p" "$p" "" ;; esac
  done
done
run=" $(list "$script" --list run) "
for p in libgtest-dev libbenchmark-dev chromium emscripten pipewire clang lintian help2man; do
  case $run in *" $p "*) check "run lacks $p" "" "$p" ;; esac
done
for p in xvfb ffmpeg lame librsvg2-bin; do
  case $run in *" $p "*) ;; *) check "run has $p" "$p" "" ;; esac
done
testList=" $(list "$script" --list test) "
for command in web package; do
  for p in $(list "$script" --list "$command"); do
    case $testList in *" $p "*) ;; *) check "test has $p (for $command)" "$p" "" ;; esac
  done
done
dups=$("$script" --list test | sort | uniq -d | tr '\n' ' ')
check "test list without duplicates" "" "$dups"

[ $fail -eq 0 ] && echo "install-deps: all cases pass"
exit $fail
