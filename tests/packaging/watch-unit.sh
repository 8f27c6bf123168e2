#!/usr/bin/env bash
# The watcher's systemd user unit: its command line is one that scanlet-cli takes, and systemd
# accepts the unit (when systemd-analyze is there).   watch-unit.sh UNIT SCANLET_CLI
set -euo pipefail
unit=$1 cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command=$(sed -n 's/^ExecStart=//p' "$unit")
[ "${command%% *}" = scanlet-cli ] || { echo "ExecStart does not run scanlet-cli: $command"; exit 1; }
# Without a table the watcher ends at once and says how to create one: the arguments parsed.
set +e
XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config timeout 10 "$cli" ${command#scanlet-cli } >/dev/null 2>"$work/err"
status=$?
set -e
if [ $status != 8 ] || ! grep -q 'scanlet-db init' "$work/err"; then
  echo "ExecStart's command ended with status $status, not 8 (no table):"; cat "$work/err"; exit 1
fi

if command -v systemd-analyze >/dev/null; then
  # systemd finds a bare scanlet-cli in /usr/bin or /usr/local/bin once installed; here, the build's.
  sed "s|^ExecStart=scanlet-cli|ExecStart=$cli|" "$unit" >"$work/scanlet-watch.service"
  systemd-analyze verify "$work/scanlet-watch.service"
fi
echo "the watcher's unit is sound"
