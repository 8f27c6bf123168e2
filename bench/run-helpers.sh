# Helpers the benchmarks' run.sh scripts share: `source` it, then set $work (a scratch folder) or
# call report_bench.

# Nanoseconds since the epoch, and a span of them in seconds.
now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# Best wall time of the command over $runs runs, in seconds.
best_of() {
  local runs=$1 best="" start end t
  shift
  for _ in $(seq "$runs"); do
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    t=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v ms="$best" 'BEGIN { printf "%.3f", ms / 1000 }'
}

# Peak resident memory of the command in MB, when GNU time is there to tell.
peak_mb() {
  [ -x /usr/bin/time ] || { echo "?"; return; }
  /usr/bin/time -o "$work/peak" -f %M "$@" >/dev/null 2>&1
  awk '{ printf "%.0f", $1 / 1024 }' "$work/peak"
}

# ratio A B: A / B for a verdict; shown_ratio A B: the same to two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
shown_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

verdict() {  # value goal
  awk -v r="$1" -v g="$2" 'BEGIN { printf "%.2f (goal <= %s: %s)", r, g, (r <= g ? "met" : "MISSED") }'
}

# Runs the command with the data folder at $1.
with_data() { XDG_DATA_HOME=$1 "${@:2}"; }

# The report programs' settings and runtime folder under $work, and no display needed.
private_session() {
  export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# For the benchmarks of scanlet-report: $build (the build folder $1, by default $root/build),
# $report in it, and a scratch folder $work, removed on exit, holding a private session.
report_bench() {
  build=$(cd "${1:-$root/build}" && pwd)
  report=$build/tools/scanlet-report/scanlet-report
  [ -x "$report" ] || { echo "Build first: scripts/build.sh build" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  private_session
}

# For the benchmarks of scanlet-cli: $build (the build folder $1, by default build) and in it
# $sim, $cli and $db, each checked to be there.
download_bench_programs() {
  build=$(cd "${1:-build}" && pwd)
  sim=$build/tools/cs1504-sim/cs1504-sim
  cli=$build/tools/scanlet-cli/scanlet-cli
  db=$build/tools/scanlet-db/scanlet-db
  for program in "$sim" "$cli" "$db"; do
    [ -x "$program" ] || { echo "missing $program: build first (scripts/build.sh build)" >&2; exit 1; }
  done
}

# barcode_table FOLDER < SQL: the barcode table under the data folder FOLDER, its three text
# fields, filled by the INSERT statement that comes on standard input.
barcode_table() {
  mkdir -p "$1/scanlet"
  { echo 'CREATE TABLE output ("Barcode number" TEXT, "Barcode type" TEXT, "Timestamp" TEXT);'; cat; } |
    sqlite3 "$1/scanlet/output.db"
}
