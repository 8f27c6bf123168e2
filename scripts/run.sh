#!/usr/bin/env bash
# Installs what is missing, builds what it runs and starts Scanlet on the embedded defaults.
#   scripts/run.sh          Scanlet with your scanner's cradle
#   scripts/run.sh --demo   Scanlet with the virtual scanner on COM1, loaded with sample barcodes,
#                           and a database of its own under build/demo
# The rest of the tree (the companions, the tests, the benchmarks): scripts/build.sh build.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=0
case "${1:-}" in
  --demo) demo=1 ;;
  "") ;;
  *) echo "usage: scripts/run.sh [--demo]"; exit 2 ;;
esac
scripts/install-deps.sh run

# The build's progress as one line; any other line (a failing step's output) as it comes.
progress() {
  local line
  while IFS= read -r line; do
    if [[ $line =~ ^\[\ *([0-9]+)/([0-9]+)\] ]]; then
      printf '\rBuilding: step %s of %s' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    elif [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      printf '\rBuilding: %s%%' "${BASH_REMATCH[1]}"
    elif [[ $line != "-- "* ]]; then
      printf '\n%s' "$line"
    fi
  done
  echo
}
# The window, and the virtual scanner for the demo or the table tool that creates your table.
targets=(scanlet)
if [ $demo = 1 ]; then targets+=(cs1504-sim); else targets+=(scanlet-db); fi
SCANLET_TARGETS="${targets[*]}" scripts/build.sh build | progress

if [ $demo = 1 ]; then
  # The demo keeps its database and settings apart from yours.
  export XDG_CONFIG_HOME="$PWD/build/demo/config" XDG_DATA_HOME="$PWD/build/demo/data"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
fi
# The window creates the demo's table itself, as it does the built-in default's on a first start.
[ $demo = 1 ] || build/tools/scanlet-db/scanlet-db init
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display here, so Scanlet's window cannot open."
  echo "Run it from a desktop session, or without a window through scanlet-cli (scripts/build.sh build, then"
  echo "build/tools/scanlet-cli/scanlet-cli --help)."
  exit 1
fi

if [ $demo = 0 ]; then
  if ! ls /dev/ttyUSB* /dev/ttyACM* >/dev/null 2>&1 && ! env | grep -q '^SCANLET_COM'; then
    echo "No USB-serial cradle is plugged in. To try Scanlet without a scanner: scripts/run.sh --demo"
  fi
  exec build/src/scanlet
fi

sim=build/tools/cs1504-sim/cs1504-sim
[ -x "$sim" ] || { echo "The virtual scanner $sim was not built."; exit 1; }

# The virtual scanner prints its device's path first and runs until its standard input closes
# or it is told to stop; a coprocess gives it both, and the trap stops it when Scanlet exits.
coproc SIM { exec "$sim" --memory share/demo/sample-barcodes.txt 2>build/demo/sim.log; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true' EXIT
device=
read -r -t 5 -u "${SIM[0]}" device || true
[ -n "$device" ] || { echo "The virtual scanner did not start:"; cat build/demo/sim.log; exit 1; }
echo "Demo: the virtual scanner is on $device as COM1, holding $(grep -cv '^#' share/demo/sample-barcodes.txt) barcodes."
echo "Pick COM1, press Open, then Extract Barcodes from CS1504."
SCANLET_COM1="$device" build/src/scanlet
