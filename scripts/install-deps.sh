#!/usr/bin/env bash
# Installs, through apt-get, whatever Scanlet needs that this Debian machine lacks.
#   scripts/install-deps.sh run    what building and running the program needs
#   scripts/install-deps.sh test   that, plus what the test suite needs
#   scripts/install-deps.sh package  that for run, plus what building and proving the .deb needs
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
  libqt6sql6-sqlite libqt6sql6-psql qt6-qpa-plugins libgl-dev
  libpq-dev   # tells, without a round trip, that a PostgreSQL server dropped the connection
  libxlsxwriter-dev libsqlite3-dev libzint-dev fonts-liberation sqlite3
  xdg-utils   # Help > Contents and the About box's link open through xdg-open; xdg-mime finds a help viewer
  zlib1g-dev  # xlsxwriter.pc links -lz, and libxlsxwriter-dev does not depend on it
  libminizip-dev  # reads a finished workbook back, to prove that no part of it was cut short
  pxlib-dev   # scanlet-db import reads Paradox tables with it; the tests write theirs with it
  scdoc           # the manual pages, from share/man/*.scd
  librsvg2-bin    # rsvg-convert draws the PNG icons from share/icons/*.svg
)
test_packages=(
  xvfb xauth xdotool imagemagick poppler-utils zbar-tools unzip postgresql
  clang libclang-rt-14-dev clang-format
  strace  # proves the order of the last sync to disk and the erase command
  desktop-file-utils appstream fp-utils
  dbus-daemon at-spi2-core python3-pyatspi  # the real window read back over the accessibility bus
  time  # GNU time: the benchmarks' peak memory
  man-db  # the manual pages are read as man reads them, warnings and all
  file    # the icons and the screenshot are PNGs of the sizes they claim
  lintian dpkg-dev  # the .deb that cpack makes passes lintian
  systemd  # systemd-analyze verify checks the watcher's user units
)

package_packages=(
  dpkg-dev fp-utils debootstrap
  lintian  # the .deb passes it
  desktop-file-utils appstream  # the desktop entry and the metainfo validate
)

packages=("${run_packages[@]}")
[ "${1:-run}" = test ] && packages+=("${test_packages[@]}")
[ "${1:-run}" = package ] && packages+=("${package_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  # A Debian installed with a root password has no sudo.
  command -v sudo >/dev/null || {
    echo "sudo is not installed: run this as root once (su -c '$0 ${1:-run}'), or install sudo." >&2
    exit 1
  }
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
