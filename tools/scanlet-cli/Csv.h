// scanlet-cli's CSV: every field quoted, as its output has always been.
#pragma once

#include "csv/CsvEncoder.h"

inline QByteArray csvRow(const QStringList& fields)
{
    return csv::record(fields, csv::Quoting::Always);
}
