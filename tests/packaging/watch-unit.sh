#!/usr/bin/env bash
# The watcher's systemd user unit: its command line is one that scanlet-cli takes, and systemd
# accepts the unit (when systemd-analyze is there). A template unit is checked as each instance
# given.   watch-unit.sh UNIT SCANLET_CLI [INSTANCE...]
set -euo pipefail
unit=$1 cli=$2
shift 2
instances=("$@")
[ ${#instances[@]} -gt 0 ] || instances=("")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for instance in "${instances[@]}"; do
  command=$(sed -n 's/^ExecStart=//p' "$unit" | sed "s/%[iI]/$instance/g")
  [ "${command%% *}" = scanlet-cli ] || { echo "ExecStart does not run scanlet-cli: $command"; exit 1; }
  # Without a table the watcher ends at once and says how to create one: the arguments parsed.
  set +e
  # shellcheck disable=SC2086
  XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config timeout 10 "$cli" ${command#scanlet-cli } >/dev/null 2>"$work/err"
  status=$?
  set -e
  if [ $status != 8 ] || ! grep -q 'scanlet-db init' "$work/err"; then
    echo "ExecStart's command for '$instance' ended with status $status, not 8 (no table):"; cat "$work/err"; exit 1
  fi

  if command -v systemd-analyze >/dev/null; then
    # systemd finds a bare scanlet-cli in /usr/bin or /usr/local/bin once installed; here, the build's.
    name=$(basename "$unit")
    [ -n "$instance" ] && name=${name/@./@$instance.}
    sed "s|^ExecStart=scanlet-cli|ExecStart=$cli|" "$unit" >"$work/$name"
    # A value systemd cannot take is only a warning to it: any word about the unit fails here.
    systemd-analyze verify "$work/$name" >"$work/verify" 2>&1 || { cat "$work/verify"; exit 1; }
    if grep -F "$name" "$work/verify"; then exit 1; fi
  fi
done
echo "the watcher's unit is sound"
