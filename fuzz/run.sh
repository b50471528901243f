#!/bin/bash
# Builds every fuzz target (clang, with AddressSanitizer and UndefinedBehaviorSanitizer), writes
# their seeds from the tests, runs each for the given time and prints its executions per second
# and its findings (crashes, leaks, sanitizer reports and time-outs, kept in the findings folder).
#
# usage: fuzz/run.sh [seconds per target, 60 unless told] [target ...]   (all targets unless named)
# environment: QORA_FUZZ_BUILD   build folder (<source>/build-fuzz)
#              QORA_FUZZ_FORK    worker processes per target (2)
#              QORA_FUZZ_JOBS    parallel compile jobs (4)
# The corpus of each target grows across runs in <build>/fuzz-corpus/<target>.
set -euo pipefail

seconds=${1:-60}
shift || true
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${QORA_FUZZ_BUILD:-$source_dir/build-fuzz}
fork=${QORA_FUZZ_FORK:-2}
all_targets=(url font deep_link launch_arguments title local_path file_request discovery settings
             registry minisign update_reply)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -DQORA_BUILD_FUZZ=ON \
    -DQORA_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
build_targets=()
for target in "${targets[@]}"; do build_targets+=("${target}_fuzzer"); done
build_targets+=(url_fuzz_seeds minisign_fuzz_seeds)
cmake --build "$build" -j"${QORA_FUZZ_JOBS:-4}" --target "${build_targets[@]}" >/dev/null

# The seeds of one target, written anew at each run.
write_seeds() {
  local target=$1 seeds=$2
  rm -rf "$seeds"
  mkdir -p "$seeds"
  case $target in
    url) "$build/fuzz/url_fuzz_seeds" "$seeds" >/dev/null ;;
    font) /usr/bin/python3 "$source_dir/fuzz/font_fuzz_seeds.py" "$seeds" >/dev/null ;;
    minisign)
      "$build/fuzz/minisign_fuzz_seeds" "$seeds"
      /usr/bin/python3 "$source_dir/fuzz/test_seeds.py" "$target" "$seeds" >/dev/null ;;
    *) /usr/bin/python3 "$source_dir/fuzz/test_seeds.py" "$target" "$seeds" >/dev/null ;;
  esac
}

printf '%-18s %8s %12s %10s %s\n' target seconds executions exec/s findings
total_findings=0
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  seeds=$build/fuzz-seeds/$target
  findings=$build/fuzz-findings/$target
  log=$build/fuzz-logs/$target.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  write_seeds "$target" "$seeds"
  options=(-fork="$fork" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=10
           -max_total_time="$seconds" -artifact_prefix="$findings/")
  case $target in
    url) options+=(-dict="$source_dir/fuzz/url.dict") ;;
    font) options+=(-max_len=65536) ;;
  esac
  before=$(find "$findings" -type f | wc -l)
  started=$(date +%s)
  # Some targets keep their input files in a folder of each worker's own: all go with the run.
  scratch=$build/fuzz-tmp/$target
  mkdir -p "$scratch"
  TMPDIR=$scratch "$build/fuzz/${target}_fuzzer" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1 ||
    true
  rm -rf "$scratch"
  elapsed=$(($(date +%s) - started))
  # The last status line of the fork server: "#<executions>: cov: ... exec/s <n> ...".
  status=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
  executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")
  rate=$(sed -nE 's/.*exec\/s:? ([0-9]+).*/\1/p' <<<"$status")
  new=$(($(find "$findings" -type f | wc -l) - before))
  total_findings=$((total_findings + new))
  printf '%-18s %8s %12s %10s %s\n' "$target" "$elapsed" "${executions:-?}" "${rate:-?}" \
    "$new$([ "$new" -gt 0 ] && echo " in $findings (log $log)")"
done
exit $((total_findings > 0))
