// What must hold for any cells the XLSX writer writes: a reader of the workbook, decoding the
// _xHHHH_ escapes as a spreadsheet does, gets every cell back as it was, as a text cell. The
// input is UTF-8, with 0xFF ending a cell and 0xFE a row (at most 8 cells a row, 32 rows).
// Returns an empty string, or the property that failed.
#pragma once

#include "reportengine/Exporters.h"
#include "reportengine/ReportDefinition.h"

#include <QBuffer>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <unzip.h>

#include <span>
#include <vector>

namespace fuzzing
{

// A part of the workbook, read with minizip as any reader does.
inline QByteArray workbookPart(const QByteArray& xlsx, const char* part)
{
    QTemporaryFile file;
    if (!file.open() || file.write(xlsx) != xlsx.size() || !file.flush())
        return {};
    unzFile zip = unzOpen64(QFile::encodeName(file.fileName()).constData());
    QByteArray bytes;
    if (zip && unzLocateFile(zip, part, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char chunk[1 << 14];
        int got = 0;
        while ((got = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, got);
        unzCloseCurrentFile(zip);
    }
    if (zip)
        unzClose(zip);
    return bytes;
}

// What a spreadsheet makes of a cell's text: _xHHHH_ is the character it names.
inline QString spreadsheetText(const QString& stored)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString text;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(stored); it.hasNext();) {
        const auto match = it.next();
        text += stored.sliced(from, match.capturedStart() - from);
        text += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
        from = match.capturedEnd();
    }
    return text + stored.sliced(from);
}

inline const char* checkXlsxWriterProperties(std::span<const uint8_t> input)
{
    std::vector<reportengine::Row> rows{{}};
    QByteArray cell;
    qsizetype columns = 1;
    for (const uint8_t byte : input) {
        if (byte == 0xFF || byte == 0xFE) {
            if (rows.back().cells.size() < 8)
                rows.back().cells << QString::fromUtf8(cell);
            cell.clear();
            if (byte == 0xFE && rows.size() < 32)
                rows.push_back({});
        } else {
            cell += char(byte);
        }
    }
    if (rows.back().cells.size() < 8)
        rows.back().cells << QString::fromUtf8(cell);
    for (const auto& row : rows)
        columns = std::max(columns, row.cells.size());

    QByteArray json = R"({"data": {"alias": "a", "table": "t.db"}, "layout": "list", "export": {"headings": false},
                          "columns": [)";
    for (qsizetype c = 0; c < columns; ++c)
        json += (c ? ",\"c" : "\"c") + QByteArray::number(c) + '"';
    json += "]}";
    const reportengine::ReportContext context{reportengine::parseDefinition(json, "fuzz.rpt"), "T", {}};
    reportengine::MemoryRows source(rows);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    reportengine::writeXlsx(source, context, out);

    const QByteArray sheet = workbookPart(out.data(), "xl/worksheets/sheet1.xml");
    if (sheet.isEmpty())
        return "the workbook has no first sheet";
    QMap<QString, QString> cells;
    QMap<QString, bool> blank; // a cell of no text is written as a blank one
    QXmlStreamReader reader(sheet);
    QString ref;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"c") {
            ref = reader.attributes().value("r").toString();
            blank[ref] = reader.attributes().value("t") != u"inlineStr";
            cells[ref];
        } else if (reader.isStartElement() && reader.name() == u"t") {
            cells[ref] += reader.readElementText();
        }
    }
    if (reader.hasError())
        return "the sheet is not well-formed XML";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].cells.size(); ++c) {
            const QString name = QChar(char16_t(u'A' + c)) + QString::number(r + 1);
            if (blank.value(name) && !rows[r].cells[c].isEmpty())
                return "a cell with text that is not a text cell";
            if (spreadsheetText(cells.value(name)) != rows[r].cells[c])
                return "a cell came back changed";
        }
    }
    return "";
}

} // namespace fuzzing
