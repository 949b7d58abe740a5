#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
# Usage: scripts/install-deps.sh [build|test|art]   (test adds the browser, display and font
# packages; art the SVG rasteriser that tools/art/make_art.py runs by hand)
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libsimdjson-dev libssl-dev libbrotli-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good

)
test_packages=(
  xvfb xauth openbox dbus-x11 xdotool x11-utils imagemagick
  fonts-noto-cjk chromium sox curl libglib2.0-bin procps iproute2 python3 dbus-daemon clang-14
  # The biweekly Word document read back by another reader and converted by LibreOffice.
  libreoffice-writer-nogui python3-docx poppler-utils
  # The saved monthly report opened from its file in WebKitGTK by a small Python program.
  python3-gi gir1.2-webkit2-4.1
  # The day suite moves the program's wall clock ahead.
  libfaketime
  # The exported Excel workbook read back by another reader.
  python3-openpyxl
)
art_packages=(librsvg2-bin imagemagick)

wanted=("${build_packages[@]}")
# Node.js may come from outside Debian (its npm then conflicts with Debian's); keep what is there.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || wanted+=(nodejs npm)
if [ "${1:-build}" = test ]; then wanted+=("${test_packages[@]}"); fi
if [ "${1:-build}" = art ]; then wanted+=("${art_packages[@]}"); fi

# The npm packages (pinned in package-lock.json) go into node_modules; their postinstall step
# copies the spreadsheet library into pages/vendor, which the build embeds.
install_npm_packages() {
  local root
  root=$(cd "$(dirname "$0")/.." && pwd)
  [ -f "$root/package-lock.json" ] || return 0
  if [ ! -f "$root/node_modules/.package-lock.json" ] || [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ] ||
     [ ! -f "$root/pages/vendor/xlsx.full.min.js" ]; then
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
install_npm_packages
