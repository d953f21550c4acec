#!/usr/bin/env bash
# run-web-test.sh TEST.mjs: runs one browser test file with node's test
# runner, or skips (status 77) saying what is missing.
set -euo pipefail
test=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
site=${VELMORA_SITE:-$top/build-web/site}
if [ ! -f "$site/index.html" ]; then
  echo "skipped: no web build in $site (./velmora.sh web or scripts/web-build.sh makes it)"
  exit 77
fi
chromium=${VELMORA_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
  echo "skipped: no Chromium at $chromium (Debian package chromium)"
  exit 77
fi
if [ ! -d "$top/web/node_modules/puppeteer-core" ]; then
  echo "skipped: no puppeteer-core in web/node_modules (scripts/web-build.sh installs it)"
  exit 77
fi
mkdir -p "${VELMORA_OUT:-/tmp}"
exec node --test --test-reporter=spec "$test"
