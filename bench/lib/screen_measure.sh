# Shared by the start-up benches: a display and a session bus of the bench's own, a program
# measured from its start to the first screenshot where `painted` (defined by the bench) holds,
# the memory of its whole process tree, its start-up timeline and medians.
# Sourced; the bench sets `work` (a folder removed at exit) before calling start_display.

xvfb_pid=
bus_pid=
stop_display() {
  [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
}

# Nothing of the caller's desktop is used.
start_display() {
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.05; done
  grep -q . "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  local bus_info
  bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
  bus_pid=$(sed -n 2p <<<"$bus_info")
}

# The screen sampled down to 1 pixel in 8, as "r g b" lines. (awk readers read to the end:
# stopping early would fail the pipeline on the writer's broken pipe.)
screen_pixels() {
  import -window root miff:- 2>/dev/null | convert miff:- -sample 12.5% -depth 8 txt:- 2>/dev/null |
    awk -F'[(),]' 'NR > 1 { print $3 + 0, $4 + 0, $5 + 0 }'
}

# Every process of the tree below a pid (the pid included).
tree_pids() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      keep[root] = 1; changed = 1
      while (changed) { changed = 0
        for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; changed = 1 } }
      for (p in keep) print p
    }'
}

# "PSS RSS" in kB, summed over the pids given.
memory_of() {
  local pss=0 rss=0 p a b
  for p in "$@"; do
    [[ -r /proc/$p/smaps_rollup ]] || continue
    read -r a b < <(awk '/^Pss:/ { pss = $2 } /^Rss:/ { rss = $2 } END { print pss + 0, rss + 0 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo "0 0")
    pss=$((pss + a)); rss=$((rss + b))
  done
  echo "$pss $rss"
}

# Starts a command, waits for `painted`, measures, ends the whole tree. The command's stderr goes
# to $MEASURE_LOG when set. Prints "milliseconds pss_kB rss_kB processes start_ns".
measure() {
  local start end pid deadline pids mem
  start=$(date +%s%N)
  "$@" >/dev/null 2>"${MEASURE_LOG:-/dev/null}" &
  pid=$!
  deadline=$((start + 60000000000))
  until painted; do
    if (($(date +%s%N) > deadline)) || ! kill -0 "$pid" 2>/dev/null; then
      echo "no page on screen from: $*" >&2
      kill -KILL $(tree_pids "$pid") 2>/dev/null || true
      return 1
    fi
    sleep 0.01
  done
  end=$(date +%s%N)
  sleep 3
  pids=$(tree_pids "$pid")
  mem=$(memory_of $pids)
  kill -KILL $pids 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The next run starts on a black screen.
  for _ in $(seq 100); do painted || break; sleep 0.05; done
  sleep 0.3
  echo "$(((end - start) / 1000000)) $mem $(wc -w <<<"$pids") $start"
}

# The timeline marks of one run as "mark label milliseconds" lines: the first of each mark in
# the log, in ms from the process start.
timeline_of() {  # log start_ns
  awk -v start="$2" '$1 == "qora-startup-timeline" {
      key = $2 " " $3
      if (!(key in seen)) { seen[key] = 1; printf "%s %d\n", key, ($4 - start / 1000) / 1000 } }' "$1"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# The medians of the marks given as "mark label|text" entries, from a file of timeline_of lines.
print_timeline() {  # file entries...
  local file=$1 entry key times
  shift
  printf '  %-34s %6s\n' "process start" 0
  for entry in "$@"; do
    key=${entry%%|*}
    times=$(awk -v key="$key" '$1 " " $2 == key { print $3 }' "$file")
    [[ -n "$times" ]] && printf '  %-34s %6s\n' "${entry#*|}" "$(median <<<"$times")"
  done
}

row() {  # name time pss rss processes
  printf '%-16s %10s ms %10s MiB %10s MiB %6s\n' "$1" "$2" "$(($3 / 1024))" "$(($4 / 1024))" "$5"
}
