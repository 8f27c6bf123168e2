#!/usr/bin/env bash
# lintian on the .deb: no error and no warning; an overridden tag shows with its reason.
#   lintian.sh DEB           a package already built
#   lintian.sh --build DIR   packs DIR's build tree with cpack first, laid out under /usr as
#                            Debian wants (the tree's own prefix may be another)
set -uo pipefail
if [ "$1" = --build ]; then
  build=$(realpath "$2")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr \
    >"$work/cpack.log" 2>&1) || { tail -20 "$work/cpack.log"; exit 1; }
  deb=$(ls "$work"/scanlet_*.deb)
else
  deb=$1
fi
# Root is warned about; the tags are all that matter here. (--show-overrides would count an
# overridden tag as a failure too, so the overrides are listed by a second run.)
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
status=$?
lintian --show-overrides "$deb" 2>/dev/null | grep '^O:' || true
[ $status = 0 ] && echo "lintian: $(basename "$deb") has no error and no warning"
exit $status
