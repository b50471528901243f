#!/bin/sh
# Memory that the file service's requests leave behind in the application
# (bench/local_memory_app.cpp), two figures:
# - cycles: a local window opens on a 64 KiB document, its page reads it, saves it and closes,
#   CYCLES times over; the growth of the resident memory per cycle once the first quarter of the
#   cycles has warmed the process up, in KiB. Memory that a long session never gets back (a heap
#   cut into pieces by buffers taken and dropped request after request) shows as a growth that
#   does not level off. The floor is the same window whose page only asks to close: what the
#   window's own life keeps; the service's share is the figure above the floor.
# - saves: a local page sends SAVES saves of a few bytes at once; the peak of the resident memory
#   above its start, and what is still resident after the burst, in MB.
# With QORA_BENCH_BASELINE set to another build's local_memory_app (an older commit's, built with
# -DQORA_BUILD_BENCH=ON and this version of bench/local_memory_app.cpp), rounds of both run
# interleaved and both are printed. Medians of the rounds.
# Usage: bench/file_service_memory_bench.sh [build directory (configured with -DQORA_BUILD_BENCH=ON)]
#        [cycles, 400] [saves, 2000] [rounds, 3]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
cycles=${2:-400}
saves=${3:-2000}
rounds=${4:-3}
cmake --build "$build" --target local_memory_app >/dev/null
app="$build/bench/memory/bin/local_memory_app"
work=$(mktemp -d "${TMPDIR:-/tmp}/qora-service-memory-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The web engine's data and caches of each run go with the work folder, not into the user's home.
export XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
warm=$((cycles / 4 / 10 * 10))

display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x800x24" "$@"; fi
}
# KiB per cycle from the resident memory after the warm-up cycle and after the last one.
per_cycle() {
  awk -v warm="cycle $warm" -v last="cycle $cycles" -v n=$((cycles - warm)) '
    index($0, warm " VmRSS") == 1 { from = $4 }
    index($0, last " VmRSS") == 1 { to = $4 }
    END { if (from == "" || to == "") print "?"; else printf "%.1f\n", (to - from) / n }'
}
# "<peak above start> <resident after the burst above start>" in MB.
burst() {
  awk '/^start VmRSS/ { start = $3 } /^end VmHWM/ { peak = $3 } /^end VmRSS/ { end = $3 }
       /^saved/ { saved = $2 }
       END { if (saved == "") print "? ?"; else printf "%d %d\n", (peak - start) / 1024, (end - start) / 1024 }'
}
keep() { echo "$2" >>"$work/$1"; }
median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# One program's figures of a round, kept under its name.
measure() {
  name=$1
  program=$2
  all=$(display "$program" cycles "$cycles" "$work" 2>/dev/null | per_cycle)
  floor=$(display "$program" cycles "$cycles" "$work" floor 2>/dev/null | per_cycle)
  set -- $(display "$program" saves "$saves" "$work" 2>/dev/null | burst)
  keep "$name-cycle" "$all"; keep "$name-floor" "$floor"; keep "$name-peak" "$1"; keep "$name-kept" "$2"
  printf '  %-12s cycles %6s KiB per cycle (floor %s); saves: peak +%s MB, kept +%s MB\n' \
    "$name" "$all" "$floor" "$1" "$2"
}

for round in $(seq 1 "$rounds"); do
  echo "round $round:"
  measure application "$app"
  [ -z "${QORA_BENCH_BASELINE:-}" ] || measure baseline "$QORA_BENCH_BASELINE"
done
echo "medians of $rounds rounds ($cycles cycles, growth after cycle $warm; $saves saves at once):"
for name in application baseline; do
  [ -f "$work/$name-cycle" ] || continue
  awk -v name="$name" -v all="$(median "$name-cycle")" -v floor="$(median "$name-floor")" \
      -v peak="$(median "$name-peak")" -v kept="$(median "$name-kept")" 'BEGIN {
    printf "  %-12s %5.1f KiB per cycle, %5.1f above the floor; saves: peak +%d MB, kept +%d MB\n",
      name, all, all - floor, peak, kept }'
done
