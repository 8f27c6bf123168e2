#pragma once

#include "csv/CsvReader.h"

#include <QString>

// What a CSV file was read as, in the words an import reports it with, e.g. "CSV, UTF-8,
// separated by semicolons, headings on line 1"; headingLine 0: the columns came from --columns.
inline QString csvKind(const csv::Reader& reader, qint64 headingLine)
{
    const QString encoding = reader.encoding() == csv::Encoding::Windows1252 ? QStringLiteral("Windows-1252")
                             : reader.encoding() == csv::Encoding::Utf8WithBom
                                 ? QStringLiteral("UTF-8 with a byte order mark")
                                 : QStringLiteral("UTF-8");
    const QString separator = reader.separator() == ';'    ? QStringLiteral("semicolons")
                              : reader.separator() == '\t' ? QStringLiteral("tabs")
                                                           : QStringLiteral("commas");
    return QStringLiteral("CSV, %1, separated by %2, %3")
        .arg(encoding, separator,
             headingLine ? QStringLiteral("headings on line %1").arg(headingLine)
                         : QStringLiteral("columns as --columns names them"));
}
