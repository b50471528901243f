#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests, display tests under a
# virtual display and a private session bus, and the launcher page's browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DQORA_BUILD_TESTS=ON
# The browser tests' node packages, fetched now into the build folder, while the caller's network
# settings (a proxy) still apply: the tests run without them.
if [[ "${QORA_WITH_BROWSER_TESTS:-1}" == 1 ]]; then
  cmake --build build --target qora-browser-test-packages
fi
mkdir -p tests/output
# The tests start applications of their own: none may meet a desktop session of the caller's.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export QORA_TEST_OUTPUT="$PWD/tests/output"
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
