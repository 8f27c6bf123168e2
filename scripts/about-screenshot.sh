#!/usr/bin/env bash
# The About box as the window shows it (Help, About...), on a private X server, with a table of
# its own, saved as FILE.
#   scripts/about-screenshot.sh [FILE] [BUILD_DIR]   (default: about.png, build; needs Xvfb, xdotool, ImageMagick)
set -euo pipefail
out=$(realpath -m "${1:-about.png}")
build=$(realpath "${2:-$(dirname "$0")/../build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb

xvfb-run -a -s '-screen 0 800x600x24' bash -euo pipefail -c '
  "$1/src/scanlet" >/dev/null 2>&1 &
  trap "kill $! 2>/dev/null || true" EXIT
  window=$(timeout 20 xdotool search --sync --onlyvisible --class "^scanlet$" | head -n 1)
  xdotool windowfocus --sync "$window"
  sleep 1
  xdotool key alt+h
  sleep 0.5
  xdotool key Up Return  # the last item of the Help menu
  about=$(timeout 10 xdotool search --sync --onlyvisible --name "^About Scanlet$" | head -n 1)
  sleep 0.5  # let the X server finish painting before the grab
  import -window "$about" "$2"' _ "$build" "$out"
echo "wrote $out ($(identify -format '%wx%h' "$out"))"
