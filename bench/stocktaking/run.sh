#!/usr/bin/env bash
# Whole-process wall times and peak memory of scanlet-report for stock-taking, against baselines
# measured in the same run:
#   the count report of 1,000,000 scans of 100,000 distinct barcodes to XLSX
#       vs  sqlite3 running the same GROUP BY into CSV      (goal: at most 1.5 times, under 100 MB;
#           the same report to CSV is shown beside it)
#   10,000 labels to PDF  vs  the barcode report of the same rows to PDF   (for information)
# Usage: bench/stocktaking/run.sh [BUILD_DIR]    (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -x /usr/bin/time ] || { echo "GNU time is missing: scripts/install-deps.sh test installs it." >&2; exit 1; }
source "$root/bench/run-helpers.sh"
report_bench "${1:-}"

# n scans of d distinct barcodes in scrambled order: valid EAN-13 numbers with leading zeros
# (so the labels draw EAN-13), time stamps in December as the scanner library writes them.
make_table() {
  barcode_table "$1" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2),
  code(i, body) AS (SELECT i, printf('0040%08d', (i * 7919) % $3) FROM n)
INSERT INTO output SELECT body || ((10 - (
    substr(body, 1, 1) + 3 * substr(body, 2, 1) + substr(body, 3, 1) + 3 * substr(body, 4, 1) +
    substr(body, 5, 1) + 3 * substr(body, 6, 1) + substr(body, 7, 1) + 3 * substr(body, 8, 1) +
    substr(body, 9, 1) + 3 * substr(body, 10, 1) + substr(body, 11, 1) + 3 * substr(body, 12, 1)) % 10) % 10),
  'EAN-13', printf('2026-12-%02d %02d:%02d:%02d', 1 + i % 28, i % 24, (i / 24) % 60, (i / 7) % 60) FROM code;
SQL
}

echo "Preparing tables of 1,000,000 scans (100,000 distinct) and of 10,000 scans..."
make_table "$work/big" 1000000 100000
make_table "$work/labels" 10000 10000

# The count report against sqlite3 grouping the same table the same way.
group_by='SELECT "Barcode number", "Barcode type", COUNT(*), MIN("Timestamp"), MAX("Timestamp") FROM output
  GROUP BY "Barcode number", "Barcode type" ORDER BY "Barcode number", "Barcode type"'
ours_count=$(best_of 3 with_data "$work/big" "$report" "barcode count.rpt" --to "$work/count.xlsx")
sqlite_count=$(best_of 3 sh -c "sqlite3 -csv -header '$work/big/scanlet/output.db' '$group_by' > '$work/sqlite.csv'")
count_mb=$(peak_mb env XDG_DATA_HOME="$work/big" "$report" "barcode count.rpt" --to "$work/count.xlsx")
# For information: the same report in the baseline's own format.
ours_count_csv=$(best_of 3 with_data "$work/big" "$report" "barcode count.rpt" --to "$work/count.csv")
rows_ours=$(( $(wc -l < "$work/count.csv") - 1 ))
rows_sqlite=$(( $(wc -l < "$work/sqlite.csv") - 1 ))

# Labels against the plain barcode report of the same rows.
ours_labels=$(best_of 3 with_data "$work/labels" "$report" "barcode labels.rpt" --to "$work/labels.pdf")
ours_plain=$(best_of 3 with_data "$work/labels" "$report" "barcode report.rpt" --to "$work/plain.pdf")
labels_mb=$(peak_mb env XDG_DATA_HOME="$work/labels" "$report" "barcode labels.rpt" --to "$work/labels.pdf")
pages_labels=$(pdfinfo "$work/labels.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
pages_plain=$(pdfinfo "$work/plain.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
size_labels=$(( $(stat -c %s "$work/labels.pdf") / 1024 ))
size_plain=$(( $(stat -c %s "$work/plain.pdf") / 1024 ))

echo
echo "Barcode count, 1,000,000 scans of 100,000 barcodes to XLSX:"
echo "  scanlet-report          ${ours_count} s  (${rows_ours} rows)"
echo "  sqlite3 GROUP BY, CSV   ${sqlite_count} s  (${rows_sqlite} rows)"
echo "  ratio                   $(verdict "$(ratio "$ours_count" "$sqlite_count")" 1.5)"
echo "  peak memory             $(verdict "$count_mb" 100) MB"
echo "  the same to CSV         ${ours_count_csv} s  (ratio $(shown_ratio "$ours_count_csv" "$sqlite_count"))"
echo "Barcode labels, 10,000 labels to PDF:"
echo "  labels                  ${ours_labels} s  (${pages_labels} pages, ${size_labels} KB; peak ${labels_mb} MB)"
echo "  barcode report          ${ours_plain} s  (${pages_plain} pages, ${size_plain} KB)"
echo "  ratio                   $(shown_ratio "$ours_labels" "$ours_plain")"
