#!/usr/bin/env bash
# Time from process start to the launcher page on screen, for qora-vantrel and for Debian's
# MiniBrowser showing the same page, side by side in one run on one virtual display.
# "On screen" is measured the same way for both: the first moment a screenshot of the display
# shows the page's background where the virtual display was black.
# usage: bench/startup.sh [build dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
here=$(cd "$(dirname "$0")/.." && pwd)
app="$here/$build/bin/qora-vantrel"
minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
[[ -x "$app" && -x "$minibrowser" ]] || { echo "needs $app and $minibrowser" >&2; exit 2; }

work=$(mktemp -d)
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
display=:$((90 + RANDOM % 50))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
sleep 1

# The same page for both: the launcher's own files, loaded from disk by MiniBrowser.
cp -r "$here/ui" "$work/page"

painted() {
  # Any pixel of the centre row that is not black means something was drawn.
  import -window root -crop 600x1+340+400 +repage txt:- 2>/dev/null |
    grep -qv -e '#000000' -e '^#'
}

measure() {  # command...
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  local pid=$!
  until painted; do sleep 0.01; done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.3
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours=(); theirs=()
for ((i = 0; i < runs; i++)); do
  export XDG_CONFIG_HOME="$work/config-$i"
  ours+=("$(dbus-run-session -- bash -c "$(declare -f painted measure); measure '$app'")")
  theirs+=("$(measure "$minibrowser" "file://$work/page/index.html")")
done
a=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${theirs[@]}" | median)
echo "qora-vantrel: ${a} ms (median of $runs: ${ours[*]})"
echo "MiniBrowser:  ${b} ms (median of $runs: ${theirs[*]})"
awk -v a="$a" -v b="$b" 'BEGIN {printf "ratio: %.2fx (goal: within 1.1x)\n", a / b}'
