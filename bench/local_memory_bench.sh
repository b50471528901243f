#!/bin/sh
# Memory and page wait of the application's "qora-local" scheme next to the bare WebKitGTK floor
# programs of bench/floors doing the same work, all in one run (rounds interleaved):
# - read: a local page reads a document of SIZE MB through "lire"; goals: the application grows
#   by at most the floor's growth + 0.1 x the document, and the page waits at most 1.1 x the
#   floor's wait (floor: the same bytes answered from a file input stream).
# - refuse: a page of another origin posts four bodies of SIZE MB that are refused; goal: the
#   application grows by at most 0.1 GB more than the floor, whose growth is what WebKit itself
#   holds of the posted bodies.
# - write: a local page writes a body of SIZE MB through "ecrire"; goal: the application peaks
#   at most 1.2 x the body above its start. WebKit alone holds about twice a posted body
#   (accepted_body_floor, whose handler reads it all and keeps nothing), so the figure that
#   measures the application is its growth above that floor, in bodies (goal: 0.2).
# The application's side is bench/local_memory_app.cpp: the real GTK backend, local server and
# file service.
# Usage: bench/local_memory_bench.sh [build directory (configured with -DQORA_BUILD_BENCH=ON)]
#        [size in MB, 200] [rounds, 1]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
size=${2:-200}
rounds=${3:-1}
cmake --build "$build" --target local_memory_app >/dev/null
app="$build/bench/memory/bin/local_memory_app"
floors="$build/bench/floors"
mkdir -p "$floors"
for floor in doc_floor refused_bodies_floor accepted_body_floor; do
  gcc -O2 "$here/bench/floors/$floor.c" -o "$floors/$floor" $(pkg-config --cflags --libs webkit2gtk-4.1)
done
work=$(mktemp -d "${TMPDIR:-/tmp}/qora-memory-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "$((size * 1024 * 1024))" /dev/urandom >"$work/document.bin"

display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x800x24" "$@"; fi
}
# "<growth in kB> <page wait in ms>" from a program's output: peak at the end minus the start.
figures() {
  awk '/^start VmRSS/ { start = $3 } /^end VmHWM/ { peak = $3 }
       / in [0-9]+ ms/ { for (i = 1; i <= NF; i++) if ($i == "in") wait = $(i + 1) }
       END { printf "%d %d\n", peak - start, wait }'
}
# Prints a figure and whether it meets its goal (at most).
judge() {
  awk -v value="$2" -v goal="$3" -v what="$1" -v unit="$4" 'BEGIN {
    printf "         %s: %.3f %s (goal %s: %s)\n", what, value, unit, goal, value <= goal ? "met" : "missed" }'
}

doc_kb=$((size * 1024))
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds, $size MB"
  set -- $(display "$floors/doc_floor" "$work/document.bin" stream | figures); floor_grow=$1; floor_wait=$2
  set -- $(display "$floors/doc_floor" "$work/document.bin" buffer | figures); buffer_grow=$1; buffer_wait=$2
  set -- $(display "$app" read "$work/document.bin" | figures); app_grow=$1; app_wait=$2
  echo "  read   floor (stream) +$((floor_grow / 1024)) MB in $floor_wait ms;" \
       "floor (buffer) +$((buffer_grow / 1024)) MB in $buffer_wait ms;" \
       "application +$((app_grow / 1024)) MB in $app_wait ms"
  judge "growth above the floor" "$(awk "BEGIN { print ($app_grow - $floor_grow) / $doc_kb }")" 0.1 "x the document"
  judge "page wait" "$(awk "BEGIN { print $app_wait / $floor_wait }")" 1.1 "x the floor's"

  set -- $(display "$floors/refused_bodies_floor" 4 "$size" | figures); floor_grow=$1
  set -- $(display "$app" refuse 4 "$size" | figures); app_grow=$1
  echo "  refuse floor (what WebKit holds) +$((floor_grow / 1024)) MB; application +$((app_grow / 1024)) MB"
  judge "application above the floor" "$(awk "BEGIN { print ($app_grow - $floor_grow) / 1048576 }")" 0.1 "GB"

  set -- $(display "$floors/accepted_body_floor" "$size" | figures); floor_grow=$1
  set -- $(display "$app" write "$size" "$work" | figures); app_grow=$1; app_wait=$2
  echo "  write  floor (what WebKit holds) +$((floor_grow / 1024)) MB;" \
       "application +$((app_grow / 1024)) MB in $app_wait ms"
  judge "peak above start" "$(awk "BEGIN { print $app_grow / $doc_kb }")" 1.2 "x the body"
  judge "above the floor" "$(awk "BEGIN { print ($app_grow - $floor_grow) / $doc_kb }")" 0.2 "x the body"
done
