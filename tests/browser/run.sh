#!/usr/bin/env bash
# Browser tests of the launcher page: Debian's Chromium driven by playwright-core, run by node's
# own test runner. The pinned packages are installed by the test set-up, never here: into the
# build folder named by QORA_BROWSER_TEST_DIR (the target qora-browser-test-packages), or by
# hand with `npm ci` beside these files.
set -euo pipefail
cd "$(dirname "$0")"

chromium="${CHROMIUM:-/usr/bin/chromium}"
if [ ! -x "$chromium" ]; then
  echo "run.sh: $chromium not found (apt-get install -y chromium)" >&2
  exit 1
fi
packages="${QORA_BROWSER_TEST_DIR:-$PWD}/node_modules/playwright-core"
if [ ! -d "$packages" ]; then
  echo "run.sh: $packages is missing; install it first: cmake --build <build> --target qora-browser-test-packages" >&2
  exit 1
fi

# No time-out per test: Debian 12's node has no option for it. Playwright's own waits end every
# step, and CTest's time limit bounds the run.
exec node --test ./*.test.mjs
