#!/bin/sh
# Connection probe latency next to the curl command on the same local TLS server.
# Usage: bench/probe_bench.sh [build directory] [rounds]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-probe"}
rounds=${2:-50}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target probe_vs_curl >/dev/null
exec "$build/tests/unit/probe/probe_vs_curl" "$rounds" curl
