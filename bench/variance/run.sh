#!/usr/bin/env bash
# Whole-process wall times and peak memory of a stock-take against its catalogue, against
# baselines measured in the same run:
#   the Stock Variance report of 1,000,000 scans against a 100,000-item catalogue to XLSX
#       vs  sqlite3 running the same join and grouping into CSV   (goal: at most 1.5 times,
#           under 100 MB; the same report to CSV is shown beside it)
#   scanlet-db catalogue import of 100,000 items from CSV
#       vs  sqlite3's .import of the same file into an equivalent table   (goal: at most 1.5 times)
# Usage: bench/variance/run.sh [BUILD_DIR]    (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -x /usr/bin/time ] || { echo "GNU time is missing: scripts/install-deps.sh test installs it." >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing: scripts/install-deps.sh installs it" >&2; exit 1; }
source "$root/bench/run-helpers.sh"
report_bench "${1:-}"
db=$build/tools/scanlet-db/scanlet-db
[ -x "$db" ] || { echo "Build first: scripts/build.sh build" >&2; exit 1; }

# The catalogue: 100,000 EAN-13 items with names, quantities, locations and prices; the scans
# count 90,000 of them and 10,000 barcodes it does not list, so every section has rows.
items=100000
awk -v n=$items 'BEGIN {
  print "Barcode,Name,Expected,Location,Price"
  for (i = 0; i < n; i++)
    printf "004%010d,Item %d of the shelf,%d,AISLE-%d,%d.%02d\n", i + 10000, i, 1 + i % 20, i % 40, 1 + i % 50, i % 100
}' > "$work/catalogue.csv"

barcode_table "$work/data" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
INSERT INTO output SELECT printf('004%010d', (i * 7919) % 100000), 'EAN-13',
  printf('2026-12-%02d %02d:%02d:%02d', 1 + i % 28, i % 24, (i / 24) % 60, (i / 7) % 60) FROM n;
SQL
XDG_DATA_HOME=$work/data "$db" catalogue import "$work/catalogue.csv" >/dev/null

# The same sections in one statement: the catalogue's items with their counts, the barcodes it
# lacks, the items not counted, and the totals.
join='WITH counts AS (SELECT "Barcode number" AS b, COUNT(*) AS n FROM output GROUP BY 1),
  items AS (SELECT c."Barcode number" AS b, c."Name" AS name, c."Location" AS loc, c."Expected" AS e,
              COALESCE(counts.n, 0) AS n, c."Price" AS p
            FROM catalogue c LEFT JOIN counts ON counts.b = c."Barcode number")
SELECT * FROM (
  SELECT 1, b, name, loc, e, n, n - e, p * (n - e) FROM items
  UNION ALL SELECT 2, b, NULL, NULL, NULL, n, NULL, NULL FROM counts
    WHERE b NOT IN (SELECT "Barcode number" FROM catalogue)
  UNION ALL SELECT 3, b, name, loc, e, 0, -e, -p * e FROM items WHERE n = 0 AND e > 0
  UNION ALL SELECT 4, NULL, NULL, NULL, SUM(e), SUM(n), SUM(n - e), SUM(p * (n - e)) FROM items)
ORDER BY 1, 2'
ours=$(best_of 3 with_data "$work/data" "$report" "stock variance.rpt" --to "$work/variance.xlsx")
baseline=$(best_of 3 sh -c "sqlite3 -csv -header '$work/data/scanlet/output.db' '$join' > '$work/sqlite.csv'")
ours_mb=$(peak_mb env XDG_DATA_HOME="$work/data" "$report" "stock variance.rpt" --to "$work/variance.xlsx")
ours_csv=$(best_of 3 with_data "$work/data" "$report" "stock variance.rpt" --to "$work/variance.csv")
rows_ours=$(( $(wc -l < "$work/variance.csv") - 1 ))
rows_sqlite=$(( $(wc -l < "$work/sqlite.csv") - 1 ))

# The catalogue import against sqlite3 .import into the same table, in write-ahead mode with
# synchronous=FULL as the alias's tables are.
import_ours=$(best_of 3 sh -c "rm -rf '$work/imp'; mkdir -p '$work/imp/scanlet';
  XDG_DATA_HOME='$work/imp' '$db' init >/dev/null && XDG_DATA_HOME='$work/imp' '$db' catalogue import '$work/catalogue.csv'")
import_sqlite=$(best_of 3 sh -c "rm -f '$work/sqlite-import.db'*;
  sqlite3 '$work/sqlite-import.db' 'PRAGMA journal_mode=WAL;
    CREATE TABLE catalogue (\"Barcode number\" TEXT PRIMARY KEY, \"Name\" TEXT, \"Expected\" REAL NOT NULL,
      \"Location\" TEXT, \"Price\" REAL);' >/dev/null &&
  sqlite3 '$work/sqlite-import.db' -cmd 'PRAGMA synchronous=FULL' '.import --csv --skip 1 $work/catalogue.csv catalogue'")
imported=$(sqlite3 "$work/imp/scanlet/output.db" 'SELECT COUNT(*) FROM catalogue')

echo
echo "Stock Variance, 1,000,000 scans against 100,000 catalogue items, to XLSX:"
echo "  scanlet-report          ${ours} s  (${rows_ours} rows)"
echo "  sqlite3 join, CSV       ${baseline} s  (${rows_sqlite} rows)"
echo "  ratio                   $(verdict "$(ratio "$ours" "$baseline")" 1.5)"
echo "  peak memory             $(verdict "$ours_mb" 100) MB"
echo "  the same to CSV         ${ours_csv} s  (ratio $(shown_ratio "$ours_csv" "$baseline"))"
echo "Catalogue import of 100,000 items:"
echo "  scanlet-db              ${import_ours} s  (${imported} items)"
echo "  sqlite3 .import         ${import_sqlite} s"
echo "  ratio                   $(verdict "$(ratio "$import_ours" "$import_sqlite")" 1.5)"
