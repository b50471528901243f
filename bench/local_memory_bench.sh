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
# How much WebKit buffers of a streamed answer depends on how fast its web process takes the
# bytes, so on a busy machine single runs scatter widely (the floor itself from +5 to +130 MB):
# the goals are judged on the medians of the rounds (the application's median growth against the
# floor's median growth; the page's median wait against the floor's).
# Usage: bench/local_memory_bench.sh [build directory (configured with -DQORA_BUILD_BENCH=ON)]
#        [size in MB, 200] [rounds, 5]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
size=${2:-200}
rounds=${3:-5}
cmake --build "$build" --target local_memory_app >/dev/null
app="$build/bench/memory/bin/local_memory_app"
floors="$build/bench/floors"
mkdir -p "$floors"
for floor in doc_floor refused_bodies_floor accepted_body_floor; do
  gcc -O2 "$here/bench/floors/$floor.c" -o "$floors/$floor" $(pkg-config --cflags --libs webkit2gtk-4.1)
done
work=$(mktemp -d "${TMPDIR:-/tmp}/qora-memory-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The web engine's data and caches of each run go with the work folder, not into the user's home.
export XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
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
# Keeps one figure of a round under its name.
keep() { echo "$2" >>"$work/$1"; }
median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Prints a figure and whether it meets its goal (at most).
judge() {
  awk -v value="$1" -v goal="$2" -v what="$3" 'BEGIN {
    printf "  %-52s %8.3f (goal %s: %s)\n", what, value, goal, value <= goal ? "met" : "missed" }'
}

for round in $(seq 1 "$rounds"); do
  set -- $(display "$floors/doc_floor" "$work/document.bin" stream | figures); floor_grow=$1; floor_wait=$2
  set -- $(display "$floors/doc_floor" "$work/document.bin" buffer | figures); buffer_grow=$1
  set -- $(display "$app" read "$work/document.bin" | figures); app_grow=$1; app_wait=$2
  echo "round $round: read: floor (stream) +$((floor_grow / 1024)) MB in $floor_wait ms," \
       "floor (buffer) +$((buffer_grow / 1024)) MB, application +$((app_grow / 1024)) MB in $app_wait ms"
  keep read_floor_mb $((floor_grow / 1024)); keep read_buffer_mb $((buffer_grow / 1024))
  keep read_app_mb $((app_grow / 1024)); keep read_floor_ms "$floor_wait"; keep read_app_ms "$app_wait"

  set -- $(display "$floors/refused_bodies_floor" 4 "$size" | figures); floor_grow=$1
  set -- $(display "$app" refuse 4 "$size" | figures); app_grow=$1
  echo "round $round: refuse: floor +$((floor_grow / 1024)) MB, application +$((app_grow / 1024)) MB"
  keep refuse_floor_mb $((floor_grow / 1024)); keep refuse_app_mb $((app_grow / 1024))

  set -- $(display "$floors/accepted_body_floor" "$size" | figures); floor_grow=$1
  set -- $(display "$app" write "$size" "$work" | figures); app_grow=$1; app_wait=$2
  echo "round $round: write: floor +$((floor_grow / 1024)) MB, application +$((app_grow / 1024)) MB in $app_wait ms"
  keep write_floor_mb $((floor_grow / 1024)); keep write_app_mb $((app_grow / 1024))
done

echo "medians of $rounds rounds, $size MB:"
echo "  read:   floor (stream) +$(median read_floor_mb) MB in $(median read_floor_ms) ms," \
     "floor (buffer) +$(median read_buffer_mb) MB, application +$(median read_app_mb) MB in $(median read_app_ms) ms"
judge "$(awk "BEGIN { print ($(median read_app_mb) - $(median read_floor_mb)) / $size }")" 0.1 \
  "growth above the floor's, x the document"
judge "$(awk "BEGIN { print $(median read_app_ms) / $(median read_floor_ms) }")" 1.1 "page wait, x the floor's"
echo "  refuse: floor (what WebKit holds) +$(median refuse_floor_mb) MB, application +$(median refuse_app_mb) MB"
judge "$(awk "BEGIN { print ($(median refuse_app_mb) - $(median refuse_floor_mb)) / 1024 }")" 0.1 \
  "growth above the floor's, GB"
echo "  write:  floor (what WebKit holds) +$(median write_floor_mb) MB, application +$(median write_app_mb) MB"
judge "$(awk "BEGIN { print $(median write_app_mb) / $size }")" 1.2 "peak above start, x the body"
judge "$(awk "BEGIN { print ($(median write_app_mb) - $(median write_floor_mb)) / $size }")" 0.2 \
  "peak above the floor's, x the body"
