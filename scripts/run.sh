#!/usr/bin/env bash
# Installs what running needs when it is missing, builds, and starts the application. With no
# display it starts a virtual one (Xvfb) and a session bus, and says how to see the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
bash scripts/build.sh -DQORA_BUILD_TESTS=OFF
app=build/bin/qora-vantrel
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$app" "$@"
fi

# The first display number free from 99 up.
number=99
while [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]]; do number=$((number + 1)); done
display=":$number"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  [[ -e /tmp/.X11-unix/X$number ]] && break
  sleep 0.1
done

echo "run.sh: no display here, so the application starts on a virtual display ($display)."
echo "run.sh: nothing shows on this screen; to see it, from another terminal:"
if command -v import >/dev/null 2>&1; then
  echo "          DISPLAY=$display import -window root screen.png    (a screenshot; open screen.png)"
else
  echo "          apt-get install imagemagick, then: DISPLAY=$display import -window root screen.png"
fi
echo "        or watch and use it live: apt-get install x11vnc, then"
echo "          x11vnc -display $display -localhost -nopw    and a VNC viewer on localhost:5900"
echo "run.sh: Ctrl+C ends the application and the virtual display."
DISPLAY="$display" dbus-run-session -- "$app" "$@"
