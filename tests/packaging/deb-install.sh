#!/usr/bin/env bash
# Builds the .deb with CPack, runs lintian on it, installs it with apt-get into a clean Debian 12
# root made by debootstrap from Debian's archive, and runs the programs from there: their
# command lines, manual pages and completion, the doctor over made-up systems and the virtual
# scanner, and a download. Needs root and Debian's package mirror; the normal test suite does not
# run it.
#   tests/packaging/deb-install.sh [ROOT]   ROOT: keep the Debian root there (default: temporary)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || { echo "deb-install.sh needs root (debootstrap and chroot)"; exit 1; }
mirror=${SCANLET_DEBIAN_MIRROR:-http://deb.debian.org/debian}

scripts/install-deps.sh package
build=build-deb
echo "== building the package in $build"
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DSCANLET_BUILD_TESTS=OFF
rm -f "$build"/scanlet_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/scanlet_*.deb)
echo "== built $deb"
dpkg-deb --info "$deb" | sed -n 's/^ *\(Depends\|Recommends\|Suggests\|Installed-Size\):/  &/p'
echo "== lintian"
status=0
tests/packaging/lintian.sh "$deb" || status=1

root=${1:-}
keep=1
if [ -z "$root" ]; then root=$(mktemp -d /tmp/scanlet-debian12.XXXXXX); keep=0; fi
mkdir -p "$root"
chmod 755 "$root"  # apt's download user must reach the root's lists
cleanup() {
  for m in dev/pts proc; do umount "$root/$m" 2>/dev/null || true; done
  # Never remove a tree that still has something mounted in it.
  if [ $keep = 0 ] && ! mountpoint -q "$root/proc" && ! mountpoint -q "$root/dev/pts"; then rm -rf "$root"; fi
}
trap cleanup EXIT

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap bookworm into $root from $mirror"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log"; exit 1; }
  rm -f "$root.debootstrap.log"
fi
mount -t proc proc "$root/proc"
# A pseudo-terminal instance of the root's own, for the virtual scanner.
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
ln -sf pts/ptmx "$root/dev/ptmx"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "== apt-get install ./$(basename "$deb") in the clean root"
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./tmp/$(basename "$deb")" \
  >"$root/tmp/apt.log" 2>&1 || { tail -30 "$root/tmp/apt.log"; exit 1; }
grep -E '^(Setting up|Unpacking) scanlet' "$root/tmp/apt.log" || true

echo "== running the installed programs"
for tool in scanlet-cli scanlet-db scanlet-report cs1504-sim scanlet; do
  if [ ! -x "$root/usr/bin/$tool" ]; then
    echo "$tool: not in the package"
    [ "$tool" = scanlet-cli ] && status=1
    continue
  fi
  if ! in_root ldd "/usr/bin/$tool" | grep 'not found'; then :; else status=1; fi
  [ "$tool" = scanlet ] && continue  # the window needs a display; its libraries are checked above
  printf '%s --version: ' "$tool"
  in_root env QT_QPA_PLATFORM=offscreen "/usr/bin/$tool" --version || { echo "FAILED"; status=1; }
done
# The window itself: over a new barcode table it must still be running after a few seconds.
if [ -x "$root/usr/bin/scanlet-db" ] && in_root scanlet-db init >/dev/null; then
  rc=0
  in_root env QT_QPA_PLATFORM=offscreen timeout 3 scanlet 2>/dev/null || rc=$?
  if [ $rc = 124 ]; then echo "scanlet: ran its window for 3 s over a new barcode table"; else echo "scanlet: ended with status $rc"; status=1; fi
fi
# The whole chain from the package alone: the virtual scanner with the sample barcodes on COM1,
# read by scanlet-cli.
rows=$(in_root bash -c 'coproc SIM { exec cs1504-sim --no-pacing --memory /usr/share/scanlet/demo/sample-barcodes.txt 2>/dev/null; }
  read -r -t 5 -u "${SIM[0]}" device && SCANLET_COM1=$device timeout 20 scanlet-cli --port COM1 download | tail -n +2 | wc -l
  kill "$SIM_PID"' || true)
expected=$(grep -cv '^#' share/demo/sample-barcodes.txt)
if [ "$rows" = "$expected" ]; then echo "scanlet-cli: downloaded the $rows sample barcodes from the virtual scanner"
else echo "scanlet-cli: downloaded ${rows:-no} barcodes from the virtual scanner, not $expected"; status=1; fi

# What a desktop has beside the package: man and bash-completion. The tests' scripts in /tmp.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends man-db bash-completion \
  >"$root/tmp/apt-extra.log" 2>&1 || { tail -30 "$root/tmp/apt-extra.log"; exit 1; }
mkdir -p "$root/tmp/tests"
cp tests/packaging/command-lines.sh tests/packaging/man-pages.sh tests/packaging/completion.sh tests/cli/doctor.sh \
  "$root/tmp/tests/"
programs=(/usr/bin/scanlet /usr/bin/scanlet-cli /usr/bin/scanlet-db /usr/bin/scanlet-report /usr/bin/cs1504-sim)
echo "== command lines"
in_root bash /tmp/tests/command-lines.sh "${programs[@]}" || status=1
echo "== manual pages"
in_root bash /tmp/tests/man-pages.sh /usr/share/man/man1 "${programs[@]}" || status=1
in_root env MANPAGER=cat man scanlet-cli 2>/dev/null | grep 'scanlet-cli - talk to a Symbol CS1504' >/dev/null &&
  echo "man scanlet-cli: shows its page" || { echo "man scanlet-cli: does not show its page"; status=1; }
in_root whatis cs1504-sim || status=1
echo "== bash completion"
in_root bash /tmp/tests/completion.sh /usr/share/bash-completion/completions/scanlet-cli /usr/share/scanlet/reports \
  "${programs[@]}" || status=1
# bash-completion finds it by the command's name, as an interactive shell does on the first Tab.
in_root bash -c '. /usr/share/bash-completion/bash_completion && __load_completion scanlet-db && complete -p scanlet-db' ||
  status=1
echo "== scanlet-cli doctor"
in_root bash /tmp/tests/doctor.sh /usr/bin/scanlet-cli /usr/bin/cs1504-sim || status=1

qt_plugins=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/plugins
for file in /usr/share/applications/com.example.scanlet.desktop /usr/share/scanlet/help/scanlet.chm \
  /usr/share/scanlet/reports/"barcode report.rpt" /usr/share/scanlet/reports/"barcode labels.rpt" \
  /usr/share/scanlet/udev/60-scanlet-cradle.rules /usr/share/icons/hicolor/16x16/apps/com.example.scanlet.png \
  /usr/share/doc/scanlet/copyright /usr/share/doc/scanlet/changelog.Debian.gz \
  $qt_plugins/platforms/libqxcb.so $qt_plugins/sqldrivers/libqsqlite.so; do
  [ -s "$root$file" ] && echo "installed: $file" || { echo "missing: $file"; status=1; }
done
[ $status = 0 ] && echo "the .deb installs on a clean Debian 12 and its programs run"
exit $status
