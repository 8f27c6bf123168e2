#!/usr/bin/env bash
# Installs what is missing, builds Scanlet and starts it on the embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh build
build/tools/scanlet-db/scanlet-db init
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display here, so Scanlet's window cannot open."
  echo "Run it from a desktop session, or without a window through build/tools/scanlet-cli/scanlet-cli --help."
  exit 1
fi
exec build/src/scanlet
