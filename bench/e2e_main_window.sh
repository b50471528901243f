#!/usr/bin/env bash
# The platform window after a server is chosen: qora-vantrel starts with one saved server it
# opens by itself (as after the user chose it once), and its launcher opens the main window on
# the test platform's page; Chromium in --app mode shows the same page, both on one virtual
# display, interleaved run by run.
#
# Measured for qora-vantrel: from the process start to the platform page on screen, and from the
# moment the choice reached the application (the main window is built: the launcher has probed
# the server and asked for it) to the page on screen. For Chromium: from the process start to
# the page on screen. "On screen": the platform page's background colour covers a good part of a
# screenshot. Memory as in e2e_startup_memory.sh: the whole process tree's PSS, 3 s later.
#
# usage: bench/e2e_main_window.sh [application] [runs]
#   application  a qora-vantrel that trusts the test authority: the end-to-end tests' copy
#                (default: build/tests/e2e/app/bin/qora-vantrel)
#   runs         runs of each program (default: 5); medians are printed
# QORA_BENCH_CERTS: the test authority's folder (default: build/tests/e2e/ca).
# Needs: node, Xvfb, dbus-daemon, ImageMagick (import), chromium.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/tests/e2e/app/bin/qora-vantrel}
runs=${2:-5}
certs=${QORA_BENCH_CERTS:-$here/build/tests/e2e/ca}
chromium=${CHROMIUM:-/usr/bin/chromium}
for need in "$app" "$chromium"; do [[ -x "$need" ]] || { echo "needs $need" >&2; exit 2; }; done
[[ -f "$certs/server.pem" ]] || { echo "needs the test authority in $certs" >&2; exit 2; }
for tool in node Xvfb dbus-daemon import; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

source "$here/bench/lib/screen_measure.sh"
work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
start_display

node "$here/tests/e2e/server.mjs" --certs "$certs" >"$work/server.json" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do grep -q origin "$work/server.json" 2>/dev/null && break; sleep 0.05; done
origin=$(sed -E 's/.*"origin":"([^"]+)".*/\1/' "$work/server.json")
[[ "$origin" == https://* ]] || { echo "the test platform did not start" >&2; exit 1; }
# The page the main window opens on, for the browser too.
page="$origin/dalvor/app/vantrel/?qora_app=dalvor"

# The platform page's background (#f4f6fb) on at least a fifth of the screen.
painted() {
  screen_pixels | awk '$1 == 244 && $2 == 246 && $3 == 251 { n++ } END { exit n * 5 >= NR ? 0 : 1 }'
}

settings() {  # folder
  mkdir -p "$1/org.qora.vantrel.desktop"
  cat >"$1/org.qora.vantrel.desktop/desktop-settings.json" <<JSON
{"version": 1, "active": "$origin/", "auto_open": true,
 "servers": [{"url": "$origin/", "label": "Banc", "last_ok": 0, "last_latency_ms": 0, "last_opened": 1}],
 "window": {"width": 980.0, "height": 680.0, "maximized": false, "zoom": 1.0}}
JSON
}

timeline_marks=("run -|configuration built, run starts" "gtk-ready -|GTK ready"
  "page-finished settings|launcher page loaded" "window-built main|main window built (server chosen)"
  "web-process platform|platform web process spawned" "window-mapped main|main window mapped"
  "page-committed main|platform page committed")
timeline_all="$work/timeline"
: >"$timeline_all"

declare -a ours_t=() ours_c=() ours_m=() ours_r=() chrome_t=() chrome_m=() chrome_r=()
for ((i = 0; i < runs; i++)); do
  fresh="$work/run-$i"
  mkdir -p "$fresh/ours" "$fresh/chrome"
  settings "$fresh/ours/config"
  read -r t pss rss n started < <(XDG_CONFIG_HOME="$fresh/ours/config" XDG_CACHE_HOME="$fresh/ours/cache" \
    XDG_DATA_HOME="$fresh/ours/data" QORA_STARTUP_TIMELINE=1 MEASURE_LOG="$fresh/ours/stderr" \
    measure "$app")
  timeline_of "$fresh/ours/stderr" "$started" >"$fresh/ours/timeline"
  cat "$fresh/ours/timeline" >>"$timeline_all"
  built=$(awk '$1 == "window-built" && $2 == "main" { print $3 }' "$fresh/ours/timeline")
  [[ -n "$built" ]] || { echo "no main window in run $((i + 1))" >&2; exit 1; }
  ours_t+=("$t"); ours_c+=("$((t - built))"); ours_m+=("$pss"); ours_r+=("$rss"); ours_n=$n

  read -r t pss rss n _ < <(HOME="$fresh/chrome" measure "$chromium" --no-sandbox --no-first-run \
    --no-default-browser-check --disable-background-networking --disable-component-update \
    --disable-sync --password-store=basic --ignore-certificate-errors \
    --user-data-dir="$fresh/chrome/profile" --window-position=0,0 --window-size=980,680 --app="$page")
  chrome_t+=("$t"); chrome_m+=("$pss"); chrome_r+=("$rss"); chrome_n=$n

  echo "run $((i + 1))/$runs: qora-vantrel ${ours_t[-1]} ms (${ours_c[-1]} ms after the choice)" \
    "$((ours_m[-1] / 1024)) MiB, Chromium ${chrome_t[-1]} ms $((chrome_m[-1] / 1024)) MiB" >&2
done

ot=$(printf '%s\n' "${ours_t[@]}" | median); oc=$(printf '%s\n' "${ours_c[@]}" | median)
op=$(printf '%s\n' "${ours_m[@]}" | median); orr=$(printf '%s\n' "${ours_r[@]}" | median)
ct=$(printf '%s\n' "${chrome_t[@]}" | median); cp=$(printf '%s\n' "${chrome_m[@]}" | median)
cr=$(printf '%s\n' "${chrome_r[@]}" | median)

echo
echo "qora-vantrel timeline to the platform page (medians of $runs runs, ms from process start)"
print_timeline "$timeline_all" "${timeline_marks[@]}"
printf '  %-34s %6s\n' "platform page on screen" "$ot"
echo
echo "medians of $runs runs (start: to the platform page on screen; memory: whole process tree)"
printf '%-16s %13s %14s %14s %6s\n' "" "start" "PSS" "RSS" "procs"
row "qora-vantrel" "$ot" "$op" "$orr" "$ours_n"
row "Chromium --app" "$ct" "$cp" "$cr" "$chrome_n"
echo
awk -v ot="$ot" -v oc="$oc" -v op="$op" -v ct="$ct" -v cp="$cp" 'BEGIN {
  printf "qora-vantrel main window after the choice / Chromium --app:  start %.2fx (%d ms)\n", oc / ct, oc
  printf "qora-vantrel from its start / Chromium --app:                start %.2fx, memory (PSS) %.2fx\n", ot / ct, op / cp
}'
