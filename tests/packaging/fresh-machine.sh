#!/usr/bin/env bash
# Runs the README's commands on a fresh Debian 12 made by debootstrap, so a package missing from
# scripts/install-deps.sh shows here even though this machine already has it. Needs root and
# Debian's mirror (the one this machine's apt uses); not part of the suite.
#   tests/packaging/fresh-machine.sh [ROOT [STEP...]]
#     ROOT  keeps the debootstrap base, the apt download cache and the logs (default
#           /var/tmp/scanlet-fresh); every step runs in a new copy of the untouched base
#     STEP  run: install-deps.sh run, build.sh build and run.sh, as a user would
#           test: install-deps.sh test, then CI=true scripts/test.sh without any network
#           (default: both)
# What goes to the source tree is `git archive HEAD`: commit what you want proven.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || { echo "fresh-machine.sh needs root (debootstrap, mount and chroot)"; exit 1; }
root=$(realpath -m "${1:-/var/tmp/scanlet-fresh}")
shift $(($# > 0 ? 1 : 0))
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(run test)
for s in "${steps[@]}"; do
  case $s in run | test) ;; *) echo "unknown step '$s' (run or test)"; exit 2 ;; esac
done
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap

# The Debian sources this machine's apt uses (main archive, updates, security), bookworm only.
mapfile -t sources < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
  awk '$2 ~ /^bookworm(-updates|-security)?$/' | sort -u)
mirror=${SCANLET_DEBIAN_MIRROR:-$(printf '%s\n' "${sources[@]}" | awk '$2 == "bookworm" {print $1; exit}')}
mirror=${mirror:-http://deb.debian.org/debian/}

base=$root/base
mkdir -p "$root/apt-archives/partial" "$root/logs"
chmod 755 "$root"  # apt's download user must reach the lists
if [ ! -x "$base/usr/bin/apt-get" ]; then
  echo "== debootstrap bookworm (minbase) into $base from $mirror"
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$root/logs/debootstrap.log" 2>&1 ||
    { tail -20 "$root/logs/debootstrap.log"; exit 1; }
  # What the installer writes on a real machine and debootstrap leaves out.
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$base/etc/hosts"
  if [ ${#sources[@]} -gt 0 ]; then
    printf 'deb %s %s %s\n' $(printf '%s\n' "${sources[@]}") >"$base/etc/apt/sources.list"
  fi
  rm -rf "$base/var/cache/apt/archives"/*.deb
fi

machine=
mounts=()
cleanup() {
  [ -n "$machine" ] || return 0
  # Whatever a step left running inside (a server, a display) would keep the mounts busy.
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$machine" ] && kill -KILL "$pid" 2>/dev/null
  done
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
  mounts=()
  machine=
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_in() {  # mount_in DIR mount-arguments...
  local dir=$machine/$1; shift
  mount "$@" "$dir" || return 1
  mounts+=("$dir")
}

# A new machine: a copy of the untouched base with the branch's HEAD in /src.
new_machine() {
  machine=$root/$1
  # Never remove a copy that still has this machine's /dev or /proc mounted in it.
  if awk -v m="$machine/" 'index($2 "/", m) == 1 {found = 1} END {exit !found}' /proc/self/mounts; then
    echo "something is still mounted under $machine: unmount it first"; machine=; return 1
  fi
  rm -rf "$machine" && cp -a "$base" "$machine" && mkdir -p "$machine/src" &&
    git archive HEAD | tar -x -C "$machine/src" &&
    mount_in proc -t proc proc &&
    mount_in sys -t sysfs sysfs &&
    mount_in dev --bind /dev &&
    mount_in dev/pts --bind /dev/pts &&
    mount_in dev/shm -t tmpfs -o mode=1777 shm &&
    mount_in var/cache/apt/archives --bind "$root/apt-archives"
}

# A root login's environment on that machine, nothing of this one's.
login_env=(HOME=/root USER=root LOGNAME=root SHELL=/bin/bash PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
in_machine() { chroot "$machine" env -i "${login_env[@]}" "$@"; }
# The same with only a loopback interface: the suite must need nothing outside this machine.
in_machine_offline() {
  unshare --net -- bash -c 'ip link set lo up && exec "$@"' offline chroot "$machine" env -i "${login_env[@]}" "$@"
}

timed() {  # timed LABEL LOG COMMAND...: runs it with output to LOG, prints how long it took
  local label=$1 log=$2 start rc=0
  shift 2
  start=$(date +%s)
  "$@" >"$log" 2>&1 || rc=$?
  echo "   $label: $(($(date +%s) - start)) s, status $rc (log: $log)"
  return $rc
}

status=0
commit=$(git rev-parse --short HEAD)

run_step() {
  new_machine machine-run || return 1
  echo "== run: a fresh machine with $commit in /src"
  local logs=$root/logs
  timed "install-deps.sh run" "$logs/run-install.log" in_machine bash -c 'cd /src && scripts/install-deps.sh run' ||
    { tail -30 "$logs/run-install.log"; return 1; }
  timed "build.sh build" "$logs/run-build.log" in_machine bash -c 'cd /src && scripts/build.sh build' ||
    { tail -40 "$logs/run-build.log"; return 1; }
  local rc=0 mode
  for mode in "" --demo; do
    rc=0
    in_machine bash -c "cd /src && scripts/run.sh $mode" >"$logs/run-sh$mode.log" 2>&1 </dev/null || rc=$?
    if [ $rc = 1 ] && grep -q "There is no display here, so Scanlet's window cannot open." "$logs/run-sh$mode.log"; then
      echo "   run.sh $mode: stops at \"no display\" with status 1, as it should"
    else
      echo "   run.sh $mode: status $rc, not the \"no display\" stop:"; tail -20 "$logs/run-sh$mode.log"; return 1
    fi
  done
  # What run.sh would start on a desktop: every library it and the X11 plugin need is there,
  # and the window stays up over the table run.sh created.
  local plugins
  plugins=$(in_machine find /usr/lib -path '*/qt6/plugins/platforms/libqxcb.so' | head -n 1)
  [ -n "$plugins" ] || { echo "   the Qt X11 platform plugin (libqxcb.so) is not installed"; return 1; }
  if in_machine ldd /src/build/src/scanlet "$plugins" | grep 'not found'; then
    echo "   build/src/scanlet or $plugins lacks a library"; return 1
  fi
  rc=0
  in_machine env QT_QPA_PLATFORM=offscreen timeout 3 /src/build/src/scanlet >"$logs/run-window.log" 2>&1 || rc=$?
  if [ $rc = 124 ]; then echo "   build/src/scanlet: its window ran (offscreen) for 3 s; no library is missing"
  else echo "   build/src/scanlet: ended with status $rc:"; tail -20 "$logs/run-window.log"; return 1; fi
}

test_step() {
  new_machine machine-test || return 1
  echo "== test: a fresh machine with $commit in /src"
  local logs=$root/logs
  timed "install-deps.sh test" "$logs/test-install.log" in_machine bash -c 'cd /src && scripts/install-deps.sh test' ||
    { tail -30 "$logs/test-install.log"; return 1; }
  local rc=0
  timed "CI=true scripts/test.sh (builds and tests, offline)" "$logs/test.log" \
    in_machine_offline CI=true bash -c 'cd /src && bash scripts/test.sh' </dev/null || rc=$?
  grep -E '^== |tests passed|tests failed|\(Failed\)|\(SEGFAULT\)|\(Timeout\)|\(Subprocess aborted\)|\(Not Run\)|Done [0-9]+ runs' "$logs/test.log" | sed 's/^/   /'
  return $rc
}

for s in "${steps[@]}"; do
  started=$(date +%s)
  "${s}_step" || status=1
  echo "   $s step: $(($(date +%s) - started)) s in all"
  cleanup
done
[ $status = 0 ] && echo "the README's commands work on a fresh Debian 12 (bookworm)"
exit $status
