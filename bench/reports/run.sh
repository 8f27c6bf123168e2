#!/usr/bin/env bash
# Whole-process wall times of scanlet-report against two baselines measured in the same run:
#   the barcode report of 100,000 rows to PDF   vs  LibreOffice converting the same rows' CSV to PDF
#                                                  (goal: at most a quarter of its time)
#   the barcode export of 1,000,000 rows to CSV vs  sqlite3 -csv writing the same columns
#                                                  (goal: at most 1.5 times)
# Usage: bench/reports/run.sh [BUILD_DIR]    (default: build; installs LibreOffice when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/run-helpers.sh"
report_bench "${1:-}"
"$root/bench/reports/install-libreoffice.sh"

# A table of n rows under its own data folder: 13-digit barcodes with leading zeros, four
# symbologies, time stamps as text.
make_table() {
  barcode_table "$1" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
INSERT INTO output SELECT printf('%013d', i * 7919 % 10000000000000),
  CASE i % 4 WHEN 0 THEN 'EAN-13' WHEN 1 THEN 'Code 39' WHEN 2 THEN 'UPC-A' ELSE 'Code 128' END,
  printf('%02d/12/26 %02d:%02d:%02d', 1 + i % 28, i % 24, i % 60, (i / 60) % 60) FROM n;
SQL
}

echo "Preparing tables of 100,000 and 1,000,000 rows..."
make_table "$work/small" 100000
make_table "$work/big" 1000000

# PDF: our report against LibreOffice converting the export of the same rows.
with_data "$work/small" "$report" "barcode export.rpt" --to "$work/small.csv"
lo_profile="-env:UserInstallation=file://$work/lo-profile"
printf 'a,b\n1,2\n' > "$work/warmup.csv"
soffice "$lo_profile" --headless --convert-to pdf --outdir "$work/lo" "$work/warmup.csv" >/dev/null 2>&1
ours_pdf=$(best_of 3 with_data "$work/small" "$report" "barcode report.rpt" --to "$work/report.pdf")
lo_pdf=$(best_of 1 soffice "$lo_profile" --headless --convert-to pdf --outdir "$work/lo" "$work/small.csv")
pages_ours=$(pdfinfo "$work/report.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
pages_lo=$(pdfinfo "$work/lo/small.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')

# CSV: our export against sqlite3 writing the same columns in the same order.
ours_csv=$(best_of 3 with_data "$work/big" "$report" "barcode export.rpt" --to "$work/big.csv")
sqlite_csv=$(best_of 3 sh -c "sqlite3 -csv -header '$work/big/scanlet/output.db' \
  'SELECT \"Barcode number\", \"Barcode type\", \"Timestamp\" FROM output ORDER BY rowid' > '$work/sqlite.csv'")
rows_ours=$(( $(wc -l < "$work/big.csv") - 1 ))
rows_sqlite=$(( $(wc -l < "$work/sqlite.csv") - 1 ))

# For information: the same million rows as XLSX, and what the exports hold in memory.
ours_xlsx=$(best_of 1 with_data "$work/big" "$report" "barcode export.rpt" --to "$work/big.xlsx")
csv_mb=$(peak_mb env XDG_DATA_HOME="$work/big" "$report" "barcode export.rpt" --to "$work/big.csv")
pdf_mb=$(peak_mb env XDG_DATA_HOME="$work/small" "$report" "barcode report.rpt" --to "$work/report.pdf")

echo
echo "Barcode report, 100,000 rows to PDF:"
echo "  scanlet-report          ${ours_pdf} s  (${pages_ours} pages, headings on every page; peak ${pdf_mb} MB)"
echo "  soffice --convert-to    ${lo_pdf} s  (${pages_lo} pages)"
echo "  ratio                   $(verdict "$(ratio "$ours_pdf" "$lo_pdf")" 0.25)"
echo "Barcode export, 1,000,000 rows to CSV:"
echo "  scanlet-report          ${ours_csv} s  (${rows_ours} rows; peak ${csv_mb} MB)"
echo "  sqlite3 -csv            ${sqlite_csv} s  (${rows_sqlite} rows)"
echo "  ratio                   $(verdict "$(ratio "$ours_csv" "$sqlite_csv")" 1.5)"
echo "Barcode export, 1,000,000 rows to XLSX (no baseline): ${ours_xlsx} s"
