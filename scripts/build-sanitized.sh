#!/usr/bin/env bash
# Configures and builds a sanitizer build of the tests in its own folder:
#   build-sanitized.sh <folder> <sanitizers> [targets...]
# e.g. build-asan address,undefined, or build-tsan thread files_test. The end-to-end and browser
# tests are left out of such builds. Jobs: CMAKE_BUILD_PARALLEL_LEVEL, else one per processor.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="$1"
sanitizers="$2"
shift 2
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORA_BUILD_TESTS=ON \
  -DQORA_SANITIZE="$sanitizers" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$folder" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
