#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (as root). Quiet when all is
# there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkgconf git ca-certificates
  libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  libbrotli-dev brotli libidn2-dev libnotify-dev libssl-dev openssl libarchive-dev minisign
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool dbus-daemon dbus-x11 libgl1-mesa-dri fonts-dejavu-core webkit2gtk-driver
  imagemagick x11-apps fonts-noto-color-emoji
  at-spi2-core python3 python3-gi gir1.2-atspi-2.0 libx11-dev
)
if [[ "${QORA_WITH_BROWSER_TESTS:-1}" == 1 ]]; then
  packages+=(chromium)
  command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
