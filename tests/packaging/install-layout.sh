#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and checks that each part lands where the
# desktop and the programs look for it.
#   install-layout.sh BUILD_DIR HAVE_CHMCMD(0|1) HAVE_SCDOC(0|1) HAVE_RSVG_CONVERT(0|1)
set -euo pipefail
build=$1 have_chm=$2 have_scdoc=$3 have_rsvg=$4
source=$(dirname "$0")/../..
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
expect() {
  if [ ! -s "$prefix/$1" ]; then echo "missing after install: $1"; status=1; fi
}
expect bin/scanlet
for tool in scanlet-cli scanlet-db scanlet-report cs1504-sim; do
  if [ -x "$build/tools/$tool/$tool" ]; then expect "bin/$tool"; fi
done
expect share/applications/com.example.scanlet.desktop
expect share/metainfo/com.example.scanlet.metainfo.xml
expect share/icons/hicolor/scalable/apps/com.example.scanlet.svg
if [ "$have_rsvg" = 1 ]; then
  for size in 16 32 48 64 128; do
    icon=share/icons/hicolor/${size}x$size/apps/com.example.scanlet.png
    expect "$icon"
    if [ -s "$prefix/$icon" ] && ! file "$prefix/$icon" | grep -q "PNG image data, $size x $size,"; then
      echo "not a $size x $size PNG: $icon ($(file -b "$prefix/$icon"))"; status=1
    fi
  done
fi
expect share/scanlet/help/index.html
expect lib/systemd/user/scanlet-watch.service
expect "lib/systemd/user/scanlet-watch@.service"
expect share/scanlet/udev/60-scanlet-cradle.rules
expect share/doc/scanlet/README.md
[ "$have_chm" = 1 ] && expect share/scanlet/help/scanlet.chm
for program in scanlet scanlet-cli scanlet-db scanlet-report cs1504-sim; do
  expect "share/bash-completion/completions/$program"
  [ "$have_scdoc" = 1 ] && expect "share/man/man1/$program.1.gz"
done
for rpt in "$source"/share/reports/*.rpt; do expect "share/scanlet/reports/$(basename "$rpt")"; done
# Every page the help's contents name is installed; what only feeds chmcmd is not.
pages=$(grep -o 'value="[a-z-]*\.html"' "$source/share/help/toc.hhc" | cut -d'"' -f2)
[ -n "$pages" ] || { echo "no page named in share/help/toc.hhc"; status=1; }
for page in $pages; do expect "share/scanlet/help/$page"; done
for input in scanlet.hhp toc.hhc index.hhk; do
  if [ -e "$prefix/share/scanlet/help/$input" ]; then echo "installed, though only chmcmd reads it: $input"; status=1; fi
done
[ $status = 0 ] && echo "install layout complete under a temporary prefix"
exit $status
