#!/usr/bin/env bash
# scripts/install-deps.sh [COMMAND]         installs the missing Debian packages
#                                           that COMMAND needs (root or sudo)
# scripts/install-deps.sh --list COMMAND    prints them, one a line, installed
#                                           or not (what a fresh machine gets)
# COMMAND is a velmora.sh command: build, run, test, web, package, windows.
# Without one, every package of the list. scripts/packages.txt says which
# commands need each package (`build`: every command).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/packages.txt"
commands="build run test web package windows"

usage() {
  echo "usage: $0 [--list] [COMMAND]   (COMMAND: ${commands// / | })" >&2
  exit 2
}

listOnly=0
if [ "${1:-}" = --list ]; then
  listOnly=1
  shift
  [ $# -eq 1 ] || usage
fi
[ $# -le 1 ] || usage
command=${1:-}
if [ -n "$command" ] && [[ " $commands " != *" $command "* ]]; then
  echo "install-deps: unknown command '$command'" >&2
  usage
fi

# Every line names its package and at least one known command, so a typing
# slip in the list stops here instead of leaving a package out.
wanted=()
lineNo=0
while IFS= read -r line || [ -n "$line" ]; do
  lineNo=$((lineNo + 1))
  line=${line%%#*}
  read -r -a words <<<"$line"
  [ ${#words[@]} -gt 0 ] || continue
  if [ ${#words[@]} -lt 2 ]; then
    echo "install-deps: $list:$lineNo: '${words[0]}' names no command" >&2
    exit 1
  fi
  take=0
  for word in "${words[@]:1}"; do
    if [[ " $commands " != *" $word "* ]]; then
      echo "install-deps: $list:$lineNo: unknown command '$word'" >&2
      exit 1
    fi
    if [ -z "$command" ] || [ "$word" = build ] || [ "$word" = "$command" ]; then take=1; fi
  done
  [ $take -eq 0 ] || wanted+=("${words[0]}")
done <"$list"

if [ $listOnly -eq 1 ]; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages${command:+ for $command}: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || {
    echo "error: need root or sudo to install: ${missing[*]}" >&2
    echo "  (install them by hand, then run the command again)" >&2
    exit 1
  }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
