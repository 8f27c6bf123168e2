#!/usr/bin/env bash
# Import benchmark: 1,000,000 rows of CSV as scanlet-cli download --csv writes them (every field
# quoted, CRLF, a heading row) into an empty table with scanlet-db import, against the sqlite3
# program's .import of the same file into an equivalent table (the same fields, write-ahead log,
# synchronous=FULL); the best of three runs each, wall time including the program's start.
# Then the same file with --duplicates skip into an empty table (the lookup index created on the
# way) and again into the full one (every row already there), and as semicolons in Windows-1252.
# Last, Paradox tables of 100,000 records up to 1,638,375 (the most that a table of the old
# tool's fields holds: 65,535 blocks of 25) beside CSV files of the same rows: the goal is a
# Paradox import in at most 2 x the CSV import's time at every size, and linear (the time per
# record the same at every size).
#   bench/import/run.sh [BUILD_DIR]     (default: build; or: cmake --build build --target bench-import)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
db=$build/tools/scanlet-db/scanlet-db
twice=$build/bench/import/bench_same_rows_twice
for program in "$db" "$twice"; do
  [ -x "$program" ] || { echo "missing $program: build first (scripts/build.sh build)" >&2; exit 1; }
done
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
  local name=$1 file=$2 rows=${rows_expected:-$rows}; shift 2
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
  "ratio $(shown_ratio "$best" "$best_sqlite") (goal <= 1.5)"

import skip "$work/rows.csv" --duplicates skip
echo "  --duplicates skip into an empty table (the lookup index made on the way): $(seconds "$best") s"
start=$(now)
"$db" import "$work/rows.csv" --duplicates skip >"$work/said"
echo "  --duplicates skip again, every row already there: $(seconds $(($(now) - start))) s"
import cp1252 "$work/rows-1252.csv"
echo "  semicolons in Windows-1252: $(seconds "$best") s"

rm -f "$work"/rows*.csv
echo "Paradox tables beside CSV files of the same rows (best of three each):"
first_per_record=
for n in 100000 300000 1000000 1500000 1638375; do
  "$twice" $n "$work/same.db" "$work/same.csv"
  rows_expected=$n import paradox "$work/same.db"
  paradox=$best
  rows_expected=$n import csv "$work/same.csv"
  csv=$best
  per_record=$(awk -v ns="$paradox" -v n=$n 'BEGIN { printf "%.2f", ns / n / 1000 }')
  [ -n "$first_per_record" ] || first_per_record=$per_record
  echo "  $n records: Paradox $(seconds "$paradox") s ($per_record us a record), CSV $(seconds "$csv") s;" \
    "ratio $(verdict "$(ratio "$paradox" "$csv")" 2)"
done
echo "  linear: the time a record takes at 1638375 records over that at 100000:" \
  "$(verdict "$(ratio "$per_record" "$first_per_record")" 1.25)"
