#!/usr/bin/env bash
# Many desks, one table: 1, 4 and 16 writers at once, each scanlet-cli downloading 3,000
# barcodes from its own virtual scanner with --duplicates skip --erase into one PostgreSQL
# table. 300 barcodes are in every scanner, and every fourth scanner is docked a second time
# unerased (as after a failed erase). Prints the aggregate rate, checks that every barcode is
# stored exactly once, every scanner erased and every download on record; then the same 16 with
# --duplicates keep, which takes no lock, for the lock's cost; then 16 with a server restart in
# the middle, the failed downloads run again.
#   scripts/with-postgres.sh bench/many-desks/run.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
sim=$build/tools/cs1504-sim/cs1504-sim
cli=$build/tools/scanlet-cli/scanlet-cli
db=$build/tools/scanlet-db/scanlet-db
for program in "$sim" "$cli" "$db"; do
  [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done
[ -n "${SCANLET_TEST_PGHOST:-}" ] || { echo "no PostgreSQL server: run it under scripts/with-postgres.sh" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/../run-helpers.sh"

psql_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)/psql
[ -x "$psql_bin" ] || psql_bin=psql
sql() { PGOPTIONS="-c client_min_messages=warning" "$psql_bin" -qtAX -h "$SCANLET_TEST_PGHOST" -p "$SCANLET_TEST_PGPORT" -U "$SCANLET_TEST_PGUSER" \
  -d "$SCANLET_TEST_PGDATABASE" -c "$1"; }

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/scanlet"
cat >"$XDG_CONFIG_HOME/scanlet/aliases.ini" <<INI
[shared]
driver=postgresql
host=$SCANLET_TEST_PGHOST
port=$SCANLET_TEST_PGPORT
database=$SCANLET_TEST_PGDATABASE
user=$SCANLET_TEST_PGUSER
busyTimeoutMs=120000
INI

# memory W: scanner W's 3,000 barcodes, 2,700 of its own and the 300 that every scanner holds.
memory() {
  awk -v w="$1" 'BEGIN {
    for (i = 0; i < 3000; i++) {
      code = i < 300 ? sprintf("9%012d", i) : sprintf("1%04d%08d", w, i)
      printf "2 2026-12-%02dT%02d:%02d:%02d %s\n", 1 + int(i / 3600), 8 + int(i / 3600) % 24, int(i / 60) % 60, i % 60, code
    }
  }' >"$work/memory-$1.txt"
}

# start_sims N: a virtual scanner for each of N desks, each with its own device ID.
start_sims() {
  devices=()
  for ((w = 0; w < $1; w++)); do
    memory "$w"
    mkfifo "$work/in-$w"
    "$sim" --no-pacing --memory "$work/memory-$w.txt" --device-id "$(printf '00000000DE5C%04X' "$w")" \
      --state "$work/state-$w" <"$work/in-$w" >"$work/sim-$w.out" 2>&1 &
    pids+=($!)
    exec {fd}>"$work/in-$w"
    sim_fds+=("$fd")
    until [ -s "$work/sim-$w.out" ]; do sleep 0.01; done
    devices+=("$(head -n 1 "$work/sim-$w.out")")
  done
}

stop_sims() {
  for fd in "${sim_fds[@]}"; do eval "exec $fd>&-"; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  sim_fds=() pids=()
  rm -f "$work"/in-* "$work"/state-* "$work"/sim-*.out
}

fresh_table() {
  sql "DROP TABLE IF EXISTS output; DROP TABLE IF EXISTS downloads"
  "$db" --alias shared init >/dev/null
}

# desk W [CLI ARGS...]: one download of scanner W; its exit status in $work/status-W.
desk() {
  local w=$1; shift
  set +e
  SCANLET_COM1=${devices[$w]} "$cli" --port COM1 download --into shared "$@" >"$work/out-$w" 2>"$work/err-$w"
  echo $? >"$work/status-$w"
}

# writers N DUPLICATES: N desks at once; sets wall_s.
writers() {
  local n=$1 duplicates=$2 start end w
  start=$(now)
  desks=()
  for ((w = 0; w < n; w++)); do desk "$w" --duplicates "$duplicates" --erase & desks+=($!); done
  wait "${desks[@]}"
  end=$(now)
  wall_s=$(seconds $((end - start)))
}

failed_desks() {
  local w list=()
  for ((w = 0; w < $1; w++)); do [ "$(cat "$work/status-$w")" = 0 ] || list+=("$w"); done
  echo "${list[@]:-}"
}

# erased N: how many of the N scanners hold no barcode.
erased() {
  local w count=0
  for ((w = 0; w < $1; w++)); do grep -qx 'barcodes 0' "$work/state-$w" && count=$((count + 1)); done
  echo $count
}

# check N ERASED RECORDS: every barcode once, every scanner erased, every download on record.
check() {
  local n=$1 erased=$2 want_records=$3 expected rows distinct records added
  expected=$((300 + 2700 * n))
  rows=$(sql "SELECT COUNT(*) FROM output")
  distinct=$(sql "SELECT COUNT(*) FROM (SELECT DISTINCT \"Barcode number\", \"Barcode type\", \"Timestamp\" FROM output) d")
  records=$(sql "SELECT COUNT(*) FROM downloads")
  added=$(sql "SELECT SUM(rows_added) FROM downloads")
  local verdict=ok
  [ "$rows" = "$expected" ] && [ "$distinct" = "$expected" ] && [ "$erased" = "$n" ] &&
    [ "$records" = "$want_records" ] && [ "$added" = "$rows" ] || verdict=WRONG
  echo "    stored $rows rows, $distinct distinct (expected $expected, each once), $erased of $n scanners erased" \
    "after their rows were stored; history: $records downloads (expected $want_records), $added rows added: $verdict"
  [ $verdict = ok ]
}

echo "Many desks into one PostgreSQL table (3,000 barcodes a scanner, 300 in every one, --duplicates skip --erase):"
for n in 1 4 16; do
  fresh_table
  start_sims "$n"
  writers "$n" skip
  failed=$(failed_desks "$n")
  [ -z "$failed" ] || { echo "  $n writers: desks $failed failed:"; cat "$work/err-${failed%% *}"; exit 1; }
  awk -v n="$n" -v wall="$wall_s" -v rows=$((300 + 2700 * n)) -v read=$((3000 * n)) 'BEGIN {
    printf "  %2d writers: %.3f s, %.0f barcodes read a second, %.0f rows stored a second\n", n, wall, read / wall, rows / wall
  }'
  done_erased=$(erased "$n")
  # Every fourth scanner docked again as it was before its erase: nothing more is stored.
  stop_sims
  start_sims "$n"
  desks=()
  for ((w = 0; w < n; w += 4)); do desk "$w" --duplicates skip & desks+=($!); done
  wait "${desks[@]}"
  check "$n" "$done_erased" $((n + (n + 3) / 4))
  stop_sims
done

fresh_table
start_sims 16
writers 16 keep
awk -v wall="$wall_s" 'BEGIN {
  printf "  16 writers keeping every row (no lock; the 300 shared ones stored 16 times): %.3f s, %.0f barcodes read a second\n", wall, 48000 / wall
}'
stop_sims

echo "16 writers with a server restart in the middle:"
fresh_table
start_sims 16
start=$(now)
desks=()
for ((w = 0; w < 16; w++)); do desk "$w" --duplicates skip --erase & desks+=($!); done
sleep 0.3
"$here/../../scripts/with-postgres.sh" --control restart
wait "${desks[@]}"
end=$(now)
failed=$(failed_desks 16)
echo "  restarted after 0.3 s; all done in $(seconds $((end - start))) s; $(wc -w <<<"$failed") downloads failed" \
  "(those under way waited for the server and stored their rows again)"
for w in $failed; do echo "    desk $w (exit status $(cat "$work/status-$w")): $(head -c 160 "$work/err-$w")"; done
for w in $failed; do
  grep -qx 'barcodes 3000' "$work/state-$w" || { echo "  desk $w failed, yet its scanner was erased"; exit 1; }
  desk "$w" --duplicates skip --erase
done
again=$(failed_desks 16)
[ -z "$again" ] || { echo "  run again, desks $again still fail"; exit 1; }
[ -z "$failed" ] || echo "  the failed ones run again:"
check 16 "$(erased 16)" 16
stop_sims
