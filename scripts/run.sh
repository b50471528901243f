#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application (under a virtual display and a
# session bus when there is no desktop).
set -euo pipefail
cd "$(dirname "$0")/.."
QORA_WITH_BROWSER_TESTS=0 bash scripts/install-deps.sh
bash scripts/build.sh -DQORA_BUILD_TESTS=OFF
app=build/bin/qora-vantrel
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$app" "$@"
fi
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
