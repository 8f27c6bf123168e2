#!/usr/bin/env bash
# The desktop entry, the metainfo and the window agree on who Scanlet is: the entry's file name
# is the metainfo's id and launchable, and names the icon; the window class (the program's
# name, scanlet) is the entry's StartupWMClass; the metainfo's screenshot is in the tree at
# the size it states.   identity.sh SOURCE_DIR METAINFO APP_ID
set -uo pipefail
source=$1 metainfo=$2 id=$3
desktop=$source/share/desktop/$id.desktop
status=0
fail() { echo "$*"; status=1; }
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
grep -q "setDesktopFileName(QStringLiteral(SCANLET_APP_ID))" "$source/src/app/Startup.cpp" ||
  fail "the window does not name its desktop entry to Wayland"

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
