#!/usr/bin/env bash
# The desktop entry, the metainfo and the window agree on who Scanlet is: the entry's file name
# is the metainfo's id and launchable, and names the icon, and the application gives it as its
# desktop file name (start-up as the driver runs it says); the class of the running window, on a
# private X server, is the entry's StartupWMClass; the metainfo's screenshot is in the tree at
# the size it states.   identity.sh SOURCE_DIR METAINFO APP_ID SCANLET SCANLET_DRIVER
set -uo pipefail
source=$1 metainfo=$2 id=$3 scanlet=$4 driver=$5
desktop=$source/share/desktop/$id.desktop
status=0
fail() { echo "$*"; status=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
key() { sed -n "s/^$1=//p" "$desktop"; }
element() { grep -o "<$1[^>]*>[^<]*</$1>" "$metainfo" | sed 's/<[^>]*>//g'; }

[ -f "$desktop" ] || fail "no desktop entry $desktop"
[ "$(key Icon)" = "$id" ] || fail "the desktop entry's icon is $(key Icon), not $id"
[ "$(key Exec)" = scanlet ] || fail "the desktop entry runs $(key Exec), not scanlet"
[ "$(key StartupWMClass)" = scanlet ] || fail "StartupWMClass is $(key StartupWMClass), not the window class scanlet"
[ "$(element id)" = "$id" ] || fail "the metainfo's id is $(element id), not $id"
[ "$(element launchable)" = "$id.desktop" ] || fail "the metainfo launches $(element launchable), not $id.desktop"
[ "$(element icon)" = "$id" ] || fail "the metainfo's icon is $(element icon), not $id"
[ "$(element binary)" = scanlet ] || fail "the metainfo provides $(element binary), not scanlet"
named=$(QT_QPA_PLATFORM=offscreen "$driver" exit-button | sed -n 's/^desktop file: //p')
[ "$named" = "$id" ] || fail "the application names its desktop entry \"$named\", not $id"
# The desktop matches StartupWMClass to the class of the program's window, as xdotool searches.
wmclass=$(key StartupWMClass)
matched=$(QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 800x600x24' bash -c '
  "$1" >/dev/null 2>&1 &
  trap "kill $! 2>/dev/null" EXIT
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid $! | head -n 1)
  [ -n "$window" ] && xdotool search --class "^$2\$" | grep -qx "$window" && echo yes' _ "$scanlet" "$wmclass")
[ "$matched" = yes ] || fail "the running window's class is not the desktop entry's StartupWMClass $wmclass"

image=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo")
url=$(sed 's/<[^>]*>//g' <<<"$image")
file=$source/share/screenshots/$(basename "$url")
size=$(sed -n 's/.*width="\([0-9]*\)" height="\([0-9]*\)".*/\1x\2/p' <<<"$image")
if [ ! -s "$file" ]; then
  fail "the screenshot $url is not in share/screenshots"
elif ! file "$file" | grep -q "PNG image data, ${size/x/ x },"; then
  fail "the screenshot is $(file -b "$file"), not $size as the metainfo says"
fi
[ $status = 0 ] && echo "the desktop entry, the metainfo and the window agree on $id"
exit $status
