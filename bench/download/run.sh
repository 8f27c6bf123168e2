#!/usr/bin/env bash
# Download benchmark: scanlet-cli downloads from the virtual scanner; prints wall time, bytes on
# the line, the time those bytes need at 9600 baud 8O1 (872.7 bytes/s) and the ratio; then a
# large memory with pacing off, in barcodes per second; then 500 barcodes into a table of
# 1,000,000 rows, keeping and skipping duplicates, beside sqlite3 building the lookup index alone.
#   bench/download/run.sh [BUILD_DIR]     (default: build; or: cmake --build build --target bench-download)
set -euo pipefail
source "$(dirname "$0")/../run-helpers.sh"
download_bench_programs "${1:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# start_sim SIM_ARGS...: the virtual scanner as a coprocess; sets device, its line.
start_sim() {
  coproc SIM { exec "$sim" "$@"; }
  sim_pid=$SIM_PID
  read -r -u "${SIM[0]}" device
}

# Ends the virtual scanner started last.
stop_sim() {
  eval "exec ${SIM[1]}>&-"
  wait "$sim_pid" || true
}

# download COUNT SIM_ARGS...: sets wall_s, bytes, rows
download() {
  local count=$1; shift
  start_sim --generate "$count" --digits 13 --seed 7 --state "$work/state" "$@"
  local start end
  start=$(now)
  SCANLET_COM1=$device "$cli" --port COM1 download --csv "$work/out.csv" >/dev/null
  end=$(now)
  stop_sim
  wall_s=$(seconds $((end - start)))
  bytes=$(awk '$1 == "bytes-received" || $1 == "bytes-sent" { n += $2 } END { print n }' "$work/state")
  rows=$(($(wc -l < "$work/out.csv") - 1))
  [ "$rows" -eq "$count" ] || { echo "downloaded $rows barcodes, expected $count" >&2; exit 1; }
}

download 500
awk -v wall="$wall_s" -v bytes="$bytes" 'BEGIN {
  wire = bytes / (9600 / 11)
  printf "500 barcodes at 9600 baud: wall %.3f s, %d bytes exchanged, wire time %.3f s at 872.7 bytes/s, ratio %.4f (goal <= 1.05)\n", wall, bytes, wire, wall / wire
}'

# The most an upload answer holds within the library's cap of 64 KiB is some 3,400 barcodes.
download 3000 --no-pacing
awk -v wall="$wall_s" -v bytes="$bytes" 'BEGIN {
  printf "3000 barcodes, pacing off: wall %.3f s, %d bytes exchanged, %.0f barcodes/s\n", wall, bytes, 3000 / wall
}'

# into COUNT SEED CLI_ARGS...: downloads COUNT barcodes (the same ones for the same SEED: the
# scanner's clock is fixed) into the table; sets wall_s and prints what scanlet-cli said.
into() {
  local count=$1 seed=$2; shift 2
  start_sim --generate "$count" --seed "$seed" --clock 2026-12-01T12:00:00 --no-pacing
  local start end
  start=$(now)
  SCANLET_COM1=$device "$cli" --port COM1 download --into scanlet "$@" | sed 's/^/    /'
  end=$(now)
  stop_sim
  wall_s=$(seconds $((end - start)))
}

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
"$db" init >/dev/null
sqlite3 "$XDG_DATA_HOME/scanlet/output.db" "
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999)
  INSERT INTO output SELECT printf('%013d', 2000000000000 + i), 'EAN-13',
    printf('2025-%02d-%02d %02d:%02d:%02d', i % 12 + 1, i % 28 + 1, i % 24, i % 60, i / 60 % 60) FROM n;"
# sqlite3 building the same lookup index on a copy: what the first skip cannot beat.
cp "$XDG_DATA_HOME/scanlet/output.db" "$work/copy.db"
start=$(now)
sqlite3 "$work/copy.db" 'CREATE INDEX output_lookup ON output ("Barcode number", "Barcode type", "Timestamp")'
index_s=$(seconds $(($(now) - start)))
rm -f "$work/copy.db"
echo "500 barcodes into a table of 1,000,000 rows:"
into 500 7 --duplicates keep
echo "  keep: $wall_s s"
into 500 7 --duplicates skip
echo "  skip, all 500 already there, the lookup index created on the way: $wall_s s (sqlite3 building the same index: $index_s s)"
into 500 7 --duplicates skip
echo "  skip, all 500 already there, index in place: $wall_s s"
into 500 8 --duplicates skip
echo "  skip, 500 new ones, index in place: $wall_s s"
