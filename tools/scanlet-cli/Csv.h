// scanlet-cli's CSV: every field quoted, as its output has always been. Its data is exact by
// default, for the scripts that read it; --spreadsheet-safe marks what a spreadsheet would run.
#pragma once

#include "csv/CsvEncoder.h"

inline QByteArray csvRow(const QStringList& fields, csv::Formulas formulas)
{
    return csv::record(fields, csv::Quoting::Always, formulas);
}
