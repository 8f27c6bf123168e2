#!/usr/bin/env bash
# Import benchmark: 1,000,000 rows of CSV as scanlet-cli download --csv writes them (every field
# quoted, CRLF, a heading row) into an empty table with scanlet-db import, against the sqlite3
# program's .import of the same file into an equivalent table (the same fields, write-ahead log,
# synchronous=FULL); the best of three runs each, wall time including the program's start.
# Then the same file with --duplicates skip into an empty table (the lookup index created on the
# way) and again into the full one (every row already there), and as semicolons in Windows-1252.
#   bench/import/run.sh [BUILD_DIR]     (default: build; or: cmake --build build --target bench-import)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
db=$build/tools/scanlet-db/scanlet-db
[ -x "$db" ] || { echo "missing $db: build first (scripts/build.sh build)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=1000000

awk -v n=$rows 'BEGIN {
  printf "\"Barcode number\",\"Barcode type\",\"Timestamp\"\r\n"
  split("EAN-13 UPC-A Code-39 Code-128 EAN-8", types, " ")
  for (i = 0; i < n; i++)
    printf "\"%013.0f\",\"%s\",\"2026-%02d-%02d %02d:%02d:%02d\"\r\n", 4000000000000 + i * 7919, types[i % 5 + 1],
      i % 12 + 1, i % 28 + 1, i % 24, i % 60, int(i / 60) % 60
}' > "$work/rows.csv"
sed -e 's/","/";"/g' "$work/rows.csv" | iconv -f UTF-8 -t WINDOWS-1252 > "$work/rows-1252.csv"

source "$(dirname "$0")/../run-helpers.sh"

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
table=$XDG_DATA_HOME/scanlet/output.db
fresh_table() { rm -rf "$XDG_DATA_HOME"; "$db" init >/dev/null; }

best_sqlite=
for run in 1 2 3; do
  rm -f "$work/sqlite.db"
  sqlite3 "$work/sqlite.db" 'PRAGMA journal_mode=WAL;
    CREATE TABLE output ("Barcode number" TEXT, "Barcode type" TEXT, "Timestamp" TEXT);' >/dev/null
  start=$(now)
  sqlite3 "$work/sqlite.db" -cmd 'PRAGMA synchronous=FULL' ".import --csv --skip 1 $work/rows.csv output"
  took=$(($(now) - start))
  [ -z "$best_sqlite" ] || [ "$took" -lt "$best_sqlite" ] && best_sqlite=$took
done
[ "$(sqlite3 "$work/sqlite.db" 'SELECT COUNT(*) FROM output')" -eq $rows ] || { echo "sqlite3 lost rows" >&2; exit 1; }

# import NAME FILE ARGS...: the best of three into an empty table; sets best
import() {
  local name=$1 file=$2; shift 2
  best=
  for run in 1 2 3; do
    fresh_table
    start=$(now)
    "$db" import "$file" "$@" >"$work/said"
    took=$(($(now) - start))
    [ -z "$best" ] || [ "$took" -lt "$best" ] && best=$took
  done
  [ "$(sqlite3 "$table" 'SELECT COUNT(*) FROM output')" -eq $rows ] || { echo "$name: rows lost" >&2; exit 1; }
}

import plain "$work/rows.csv"
echo "$rows CSV rows: scanlet-db import $(seconds "$best") s ($(awk -v n=$rows -v ns="$best" \
  'BEGIN { printf "%.0f", n / ns * 1e9 }') rows/s); sqlite3 .import $(seconds "$best_sqlite") s;" \
  "ratio $(awk -v a="$best" -v b="$best_sqlite" 'BEGIN { printf "%.2f", a / b }') (goal <= 1.5)"

import skip "$work/rows.csv" --duplicates skip
echo "  --duplicates skip into an empty table (the lookup index made on the way): $(seconds "$best") s"
start=$(now)
"$db" import "$work/rows.csv" --duplicates skip >"$work/said"
echo "  --duplicates skip again, every row already there: $(seconds $(($(now) - start))) s"
import cp1252 "$work/rows-1252.csv"
echo "  semicolons in Windows-1252: $(seconds "$best") s"
