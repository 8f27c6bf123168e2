// RFC 4180 CSV: every field quoted, quotes doubled, CRLF line ends.
#pragma once

#include <QByteArray>
#include <QStringList>

inline QByteArray csvRow(const QStringList& fields)
{
    QByteArray row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += '"' + QString(fields[i]).replace(QLatin1Char('"'), QStringLiteral("\"\"")).toUtf8() + '"';
    }
    return row + "\r\n";
}
