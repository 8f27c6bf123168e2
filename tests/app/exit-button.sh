#!/usr/bin/env bash
# Starts the built program on a private Xvfb display with a table of its own, presses its Exit
# button with the mouse, and expects the process to end at once with status 0.
#   exit-button.sh SCANLET SCANLET_DB
set -euo pipefail
scanlet=$1 scanlet_db=$2
work=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
"$scanlet_db" init >/dev/null

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb

"$scanlet" &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Scanlet - CS1504 Bar Code Extraction Software$' | head -n 1)
[ -n "$window" ] || { echo "the main window did not appear"; exit 1; }
sleep 0.3  # let the first paint settle before the click

# btnExit: 488,384 75x25 in the client area, which starts below the menu bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
menu_height=$((HEIGHT - 435))
xdotool mousemove --window "$window" $((488 + 37)) $((menu_height + 384 + 12)) click 1

status=
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    set +e; wait "$app_pid"; status=$?; set -e
    app_pid=
    break
  fi
  sleep 0.05
done
[ -n "$status" ] || { echo "Scanlet still runs 5 s after Exit was pressed"; exit 1; }
echo "Scanlet ended with status $status after Exit"
[ "$status" -eq 0 ]
