#!/usr/bin/env bash
# Start-up time and memory of qora-vantrel showing its launcher page, side by side in one run on
# one virtual display with:
#   - Debian's MiniBrowser (a bare WebKitGTK window) showing the launcher's own files from disk,
#   - Debian's Chromium in --app mode (one window, no browser interface) showing the same files.
#
# Start-up: from the process start to the first screenshot of the display that shows the page's
# dark-blue identity column (the page itself painted, not just an empty window). Measured the
# same way for all three; the screenshot polling costs a few tens of milliseconds of resolution.
# Memory: 3 s after the page is on screen, the sum of the proportional set size (PSS, shared
# pages divided among the processes sharing them) of the whole process tree: the UI process and
# every helper it started (WebKit's web and network processes, Chromium's renderer, GPU and
# utility processes). The sum of the resident sizes (RSS) is printed beside it.
#
# Each run starts from a fresh configuration (qora-vantrel shows its first-use view) and a fresh
# Chromium profile. The three are interleaved run by run, so a busy machine weighs on all alike.
# The caller's environment reaches all three: WEBKIT_DISABLE_COMPOSITING_MODE=1, for instance,
# measures both WebKit programs without accelerated compositing (much cheaper under Xvfb), and
# QORA_HARDWARE_ACCELERATION=always|never sets qora-vantrel's own choice.
#
# Timeline: qora-vantrel runs with QORA_STARTUP_TIMELINE=1 and prints its start-up marks to
# stderr (GTK ready, single-instance name owned, first window mapped, web process spawned, page
# committed); the medians of each mark, in ms from the process start, are printed before the
# comparison, the first paint being the measured start-up.
#
# usage: bench/e2e_startup_memory.sh [application] [runs]
#   application  the qora-vantrel executable (default: build/bin/qora-vantrel)
#   runs         runs of each program (default: 5); medians are printed
# QORA_BENCH_BASELINE=<another qora-vantrel executable> also measures that build, interleaved
# with the others, and prints the application's ratios to it (a before/after in one run).
# Needs: Xvfb, dbus-daemon, ImageMagick (import), chromium; run as any user (root included).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/bin/qora-vantrel}
runs=${2:-5}
minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
chromium=${CHROMIUM:-/usr/bin/chromium}
baseline=${QORA_BENCH_BASELINE:-}
for need in "$app" "$minibrowser" "$chromium" ${baseline:+"$baseline"}; do
  [[ -x "$need" ]] || { echo "needs $need" >&2; exit 2; }
done
for tool in Xvfb dbus-daemon import; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

source "$here/bench/lib/screen_measure.sh"
work=$(mktemp -d)
cleanup() {
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
start_display

# The same page for the two browsers: the launcher's own files.
cp -r "$here/ui" "$work/page"
page="file://$work/page/index.html"

# True when the screen shows the launcher page's identity column (a dark blue no window frame,
# toolbar or empty page has).
painted() {
  screen_pixels | awk '{ r = $1; g = $2; b = $3; if (r < 45 && b > 75 && b > 2 * r + 30 && g < b) found = 1 }
    END { exit found ? 0 : 1 }'
}

# The marks shown, in the order they happen, with their labels.
timeline_marks=("run -|configuration built, run starts" "name-owned -|single-instance name owned"
  "gtk-ready -|GTK ready" "web-process launcher|web process spawned"
  "window-mapped settings|first window mapped" "page-committed settings|page committed"
  "page-finished settings|page loaded")
timeline_all="$work/timeline"
: >"$timeline_all"

declare -a base_t=() base_m=() base_r=() ours_t=() ours_m=() ours_r=() mini_t=() mini_m=() mini_r=() chrome_t=() chrome_m=() chrome_r=()
for ((i = 0; i < runs; i++)); do
  fresh="$work/run-$i"
  mkdir -p "$fresh/ours" "$fresh/mini" "$fresh/chrome"

  read -r t pss rss n started < <(XDG_CONFIG_HOME="$fresh/ours/config" XDG_CACHE_HOME="$fresh/ours/cache" \
    XDG_DATA_HOME="$fresh/ours/data" QORA_STARTUP_TIMELINE=1 MEASURE_LOG="$fresh/ours/stderr" \
    measure "$app")
  ours_t+=("$t"); ours_m+=("$pss"); ours_r+=("$rss"); ours_n=$n
  timeline_of "$fresh/ours/stderr" "$started" >>"$timeline_all"

  if [[ -n "$baseline" ]]; then
    mkdir -p "$fresh/base"
    read -r t pss rss n _ < <(XDG_CONFIG_HOME="$fresh/base/config" XDG_CACHE_HOME="$fresh/base/cache" \
      XDG_DATA_HOME="$fresh/base/data" measure "$baseline")
    base_t+=("$t"); base_m+=("$pss"); base_r+=("$rss"); base_n=$n
    echo "run $((i + 1))/$runs: baseline ${base_t[-1]} ms $((base_m[-1] / 1024)) MiB" >&2
  fi

  read -r t pss rss n _ < <(XDG_CONFIG_HOME="$fresh/mini/config" XDG_CACHE_HOME="$fresh/mini/cache" \
    XDG_DATA_HOME="$fresh/mini/data" measure "$minibrowser" "$page")
  mini_t+=("$t"); mini_m+=("$pss"); mini_r+=("$rss"); mini_n=$n

  read -r t pss rss n _ < <(HOME="$fresh/chrome" measure "$chromium" --no-sandbox --no-first-run \
    --no-default-browser-check --disable-background-networking --disable-component-update \
    --disable-sync --password-store=basic --user-data-dir="$fresh/chrome/profile" \
    --window-position=150,60 --window-size=980,680 --app="$page")
  chrome_t+=("$t"); chrome_m+=("$pss"); chrome_r+=("$rss"); chrome_n=$n

  echo "run $((i + 1))/$runs: qora-vantrel ${ours_t[-1]} ms $((ours_m[-1] / 1024)) MiB," \
    "MiniBrowser ${mini_t[-1]} ms $((mini_m[-1] / 1024)) MiB," \
    "Chromium ${chrome_t[-1]} ms $((chrome_m[-1] / 1024)) MiB" >&2
done

ot=$(printf '%s\n' "${ours_t[@]}" | median); op=$(printf '%s\n' "${ours_m[@]}" | median); orr=$(printf '%s\n' "${ours_r[@]}" | median)
mt=$(printf '%s\n' "${mini_t[@]}" | median); mp=$(printf '%s\n' "${mini_m[@]}" | median); mr=$(printf '%s\n' "${mini_r[@]}" | median)
ct=$(printf '%s\n' "${chrome_t[@]}" | median); cp=$(printf '%s\n' "${chrome_m[@]}" | median); cr=$(printf '%s\n' "${chrome_r[@]}" | median)

echo
echo "qora-vantrel start-up timeline (medians of $runs runs, ms from process start)"
print_timeline "$timeline_all" "${timeline_marks[@]}"
printf '  %-34s %6s\n' "first paint (page on screen)" "$ot"
echo
echo "medians of $runs runs (start: process start to page on screen; memory: whole process tree)"
printf '%-16s %13s %14s %14s %6s\n' "" "start" "PSS" "RSS" "procs"
row "qora-vantrel" "$ot" "$op" "$orr" "$ours_n"
if [[ -n "$baseline" ]]; then
  bt=$(printf '%s\n' "${base_t[@]}" | median); bp=$(printf '%s\n' "${base_m[@]}" | median)
  br=$(printf '%s\n' "${base_r[@]}" | median)
  row "baseline" "$bt" "$bp" "$br" "$base_n"
fi
row "MiniBrowser" "$mt" "$mp" "$mr" "$mini_n"
row "Chromium --app" "$ct" "$cp" "$cr" "$chrome_n"
echo
if [[ -n "$baseline" ]]; then
  awk -v ot="$ot" -v op="$op" -v bt="$bt" -v bp="$bp" 'BEGIN {
    printf "qora-vantrel / baseline:        start %.2fx, memory (PSS) %.2fx\n", ot / bt, op / bp }'
fi
awk -v ot="$ot" -v op="$op" -v mt="$mt" -v mp="$mp" -v ct="$ct" -v cp="$cp" 'BEGIN {
  printf "qora-vantrel / MiniBrowser:     start %.2fx, memory (PSS) %.2fx\n", ot / mt, op / mp
  printf "qora-vantrel / Chromium --app:  start %.2fx, memory (PSS) %.2fx\n", ot / ct, op / cp
}'
