#!/usr/bin/env bash
# Installs what is missing on Debian 12 (as root), in one of two sets:
#   run   what building and starting the application needs (scripts/run.sh);
#   test  that, and what the tests need (scripts/test.sh; the default).
# Prints nothing when all is there already; otherwise says what it installs and shows apt's own
# progress while it works.
set -euo pipefail

set_name="${1:-test}"

run_packages=(
  build-essential cmake ninja-build pkgconf git ca-certificates
  libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  libbrotli-dev brotli libidn2-dev libnotify-dev libssl-dev libarchive-dev
  librsvg2-bin
  # A virtual display and a session bus when there is no desktop; the fonts the pages use.
  xvfb xauth dbus-daemon dbus-x11 libgl1-mesa-dri at-spi2-core
  fonts-dejavu-core fonts-noto-color-emoji
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev openssl
  xdotool webkit2gtk-driver imagemagick x11-apps x11-utils libx11-dev
  python3 python3-gi gir1.2-atspi-2.0
  # The desktop's own validators of the desktop entry and the AppStream metadata.
  desktop-file-utils appstream
  # Fixture fonts made at test time, and fc-scan for the font index benchmark.
  python3-fonttools fontconfig
  # Signs the test releases the updater is tested with.
  minisign
)

case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test)
    packages=("${run_packages[@]}" "${test_packages[@]}")
    if [[ "${QORA_WITH_BROWSER_TESTS:-1}" == 1 ]]; then
      packages+=(chromium)
      command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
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
if ((${#missing[@]})); then
  echo "install-deps: installing ${#missing[@]} packages with apt-get (a first install takes some minutes): ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
