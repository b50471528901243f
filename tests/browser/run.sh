#!/usr/bin/env bash
# Browser tests of the launcher page: Debian's Chromium driven by playwright-core, run by node's
# own test runner. Installs the pinned packages first when node_modules is missing.
set -euo pipefail
cd "$(dirname "$0")"

chromium="${CHROMIUM:-/usr/bin/chromium}"
if [ ! -x "$chromium" ]; then
  echo "run.sh: $chromium not found (apt-get install -y chromium)" >&2
  exit 1
fi
if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund
fi

exec node --test --test-timeout=180000 ./*.test.mjs
