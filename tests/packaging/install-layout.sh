#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and checks that each part lands where the
# desktop and the programs look for it.  install-layout.sh BUILD_DIR HAVE_CHMCMD(0|1)
set -euo pipefail
build=$1 have_chm=$2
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
expect share/scanlet/help/index.html
expect lib/systemd/user/scanlet-watch.service
[ "$have_chm" = 1 ] && expect share/scanlet/help/scanlet.chm
if [ -d "$(dirname "$0")/../../share/reports" ]; then
  for rpt in "$(dirname "$0")"/../../share/reports/*.rpt; do expect "share/scanlet/reports/$(basename "$rpt")"; done
fi
# Every page the help's contents name is installed beside it.
for page in $(grep -o 'value="[a-z-]*\.html"' "$prefix/share/scanlet/help/toc.hhc" | cut -d'"' -f2); do
  expect "share/scanlet/help/$page"
done
[ $status = 0 ] && echo "install layout complete under a temporary prefix"
exit $status
