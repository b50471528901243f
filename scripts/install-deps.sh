#!/usr/bin/env bash
# Installs what is missing on Debian 12 (as root), in one of two sets:
#   run   what building and starting the application needs (scripts/run.sh);
#   test  that, and what the tests need (scripts/test.sh; the default).
# Prints nothing when all is there already; otherwise says what it installs and shows apt's own
# progress while it works. Then checks that every program the set runs is found, and fails at
# once, naming each one that is not, so that a missing tool never ends a long build or test run.
set -euo pipefail

set_name="${1:-test}"

run_packages=(
  build-essential cmake ninja-build pkgconf ca-certificates
  libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  libbrotli-dev libidn2-dev libssl-dev libarchive-dev
  librsvg2-bin
  # GTK reads SVG icons through it: the application's themed icon, the theme's own.
  librsvg2-common
  # A virtual display and a session bus when there is no desktop; the fonts the pages use.
  xvfb dbus-daemon libgl1-mesa-dri at-spi2-core
  fonts-dejavu-core fonts-noto-color-emoji
)
test_packages=(
  libgtest-dev libgmock-dev openssl
  # xvfb-run needs xauth for the display's access key.
  xauth xdotool imagemagick x11-utils libx11-dev procps
  python3 python3-gi gir1.2-atspi-2.0
  # The desktop's own validators of the desktop entry and the AppStream metadata.
  desktop-file-utils appstream
  # Fixture fonts made at test time, and fc-scan for the font index benchmark.
  python3-fonttools fontconfig
  # Signs the test releases the updater is tested with.
  minisign
)

# The programs each set runs, as "program:package".
run_tools=(
  cmake:cmake ninja:ninja-build c++:build-essential pkg-config:pkgconf rsvg-convert:librsvg2-bin
  Xvfb:xvfb dbus-run-session:dbus-daemon
)
test_tools=(
  openssl:openssl minisign:minisign xvfb-run:xvfb xauth:xauth dbus-daemon:dbus-daemon
  xdotool:xdotool xprop:x11-utils import:imagemagick compare:imagemagick ps:procps
  /usr/bin/python3:python3 desktop-file-validate:desktop-file-utils appstreamcli:appstream
)

case "$set_name" in
  run)
    packages=("${run_packages[@]}")
    tools=("${run_tools[@]}")
    ;;
  test)
    packages=("${run_packages[@]}" "${test_packages[@]}")
    tools=("${run_tools[@]}" "${test_tools[@]}")
    if [[ "${QORA_WITH_BROWSER_TESTS:-1}" == 1 ]]; then
      packages+=(chromium)
      tools+=(/usr/bin/chromium:chromium)
    fi
    # The end-to-end scenarios need node, the browser tests node and npm. Debian's nodejs comes
    # without npm; a node from elsewhere may bring its own npm, so each is looked for by itself.
    tools+=(node:nodejs)
    if [[ "${QORA_WITH_BROWSER_TESTS:-1}" == 1 ]]; then
      tools+=(npm:npm)
    fi
    ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
for t in "${tools[@]}"; do
  command -v "${t%%:*}" >/dev/null 2>&1 && continue
  [[ " ${missing[*]} " == *" ${t#*:} "* ]] || missing+=("${t#*:}")
done
if ((${#missing[@]})); then
  echo "install-deps: installing ${#missing[@]} packages with apt-get (a first install takes some minutes): ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

lacking=()
for t in "${tools[@]}"; do
  command -v "${t%%:*}" >/dev/null 2>&1 || lacking+=("${t%%:*} (package ${t#*:})")
done
# The browser tests' playwright-core names the oldest Node.js it runs on (a node from elsewhere
# may be older).
if [[ "$set_name" == test && "${QORA_WITH_BROWSER_TESTS:-1}" == 1 ]] && command -v node >/dev/null 2>&1 &&
  ! too_old="$(node -e '
const lock = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const wanted = lock.packages["node_modules/playwright-core"].engines.node;
if (Number(process.versions.node.split(".")[0]) < Number(wanted.match(/\d+/)[0])) {
  console.log(`node ${process.versions.node}: the browser tests need Node.js ${wanted} (or leave them out: QORA_WITH_BROWSER_TESTS=0)`);
  process.exit(1);
}' "$(dirname "$0")/../tests/browser/package-lock.json")"; then
  lacking+=("$too_old")
fi
if [[ "$set_name" == test ]] && ! /usr/bin/python3 -c '
import gi, fontTools
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi' 2>/dev/null; then
  lacking+=("the Python modules gi with Atspi 2.0 and fontTools for /usr/bin/python3 (packages python3-gi gir1.2-atspi-2.0 python3-fonttools)")
fi
if ((${#lacking[@]})); then
  echo "install-deps: still missing, so nothing is built:" >&2
  printf '  %s\n' "${lacking[@]}" >&2
  exit 1
fi
