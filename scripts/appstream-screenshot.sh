#!/usr/bin/env bash
# The AppStream screenshot: the real window on a private X server, after it opened COM1 and
# extracted the demo's sample barcodes from the virtual scanner, saved as
# share/screenshots/scanlet-window.png (which the metainfo names, by the product's web address).
#   scripts/appstream-screenshot.sh [BUILD_DIR]   (default: build; needs Xvfb, xdotool, ImageMagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=share/screenshots/scanlet-window.png
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3< <(exec sleep infinity)  # the virtual scanner runs while its input is open
pids+=($!)
"$build/tools/cs1504-sim/cs1504-sim" --memory share/demo/sample-barcodes.txt <&3 >"$work/sim" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/sim" ] && break; sleep 0.1; done
device=$(head -n 1 "$work/sim")

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

XDG_DATA_HOME=$work/.local/share XDG_CONFIG_HOME=$work/.config SCANLET_COM1=$device QT_QPA_PLATFORM=xcb \
  "$build/src/scanlet" >/dev/null 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --class '^scanlet$' | head -n 1)
# The controls sit where the window's form puts them, under the menu bar.
menu_height=$(($(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p') - 435))
click() { xdotool mousemove --window "$window" "$1" $((menu_height + $2)) click 1; }
sleep 1
click 141 84   # Open
sleep 1
click 112 268  # Extract Barcodes from CS1504
sleep 4
import -window "$window" "$out"
echo "wrote $out ($(identify -format '%wx%h' "$out"))"
