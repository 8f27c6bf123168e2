/*
 * Runs the search through a QueryReader and formats each row into one byte buffer, as CSV or
 * tab-separated text. The row callback fills the buffer, and flush writes it to out whenever it
 * grows large and once more at the end, before the count goes to err.
 */
#include "FindCommand.h"

#include "csv/CsvEncoder.h"
#include "dataset/QueryReader.h"

int findCommand(const QString& alias, const QString& tableFile, const scanlet::BarcodeSearch& search, FindFormat format,
                QTextStream& out, QTextStream& err)
{
    dataset::QueryReader reader(alias, tableFile);
    const QStringList fields = reader.target().fields;
    csv::Encoder encoder(csv::Quoting::WhenNeeded);
    QByteArray buffer;
    const auto flush = [&] {
        out << QString::fromUtf8(buffer);
        buffer.clear();
    };
    if (format == FindFormat::Csv) {
        for (const QString& field : fields)
            encoder.field(buffer, field);
        encoder.endRecord(buffer);
    }
    const qint64 found = reader.forEach(scanlet::barcodeQuery(search), [&](const dataset::QueryRow& row) {
        for (qsizetype i = 0; i < row.values.size(); ++i) {
            const QString text = row.values[i].toString();
            if (format == FindFormat::Csv) {
                encoder.field(buffer, text);
            } else {
                if (i > 0)
                    buffer += '\t';
                buffer += text.toUtf8();
            }
        }
        if (format == FindFormat::Csv)
            encoder.endRecord(buffer);
        else
            buffer += '\n';
        // The limit is 65536 bytes, since the shift binds before the comparison. It is tested
        // after a whole row, so a flush does not split a UTF-8 sequence.
        if (buffer.size() > 1 << 16)
            flush();
        return true;
    });
    flush();
    out.flush();
    err << (found == 1 ? QString("1 matching row") : QString("%1 matching rows").arg(found)) << "\n";
    return found > 0 ? 0 : 1;
}
