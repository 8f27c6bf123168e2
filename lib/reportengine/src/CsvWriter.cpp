#include "reportengine/Exporters.h"
#include "reportengine/ReportError.h"

namespace reportengine {
namespace {

class CsvBuffer {
public:
    explicit CsvBuffer(QIODevice& out, const QString& report) : m_out(out), m_report(report)
    {
        m_buffer.reserve(FlushAt + 4096);
    }

    void field(const QString& text, bool first)
    {
        if (!first)
            m_buffer += ',';
        const QByteArray bytes = text.toUtf8();
        bool quote = false;
        for (char c : bytes)
            if (c == ',' || c == '"' || c == '\r' || c == '\n') {
                quote = true;
                break;
            }
        if (!quote) {
            m_buffer += bytes;
            return;
        }
        m_buffer += '"';
        for (char c : bytes) {
            if (c == '"')
                m_buffer += '"';
            m_buffer += c;
        }
        m_buffer += '"';
    }

    void endRecord()
    {
        m_buffer += "\r\n";
        if (m_buffer.size() >= FlushAt)
            flush();
    }

    void flush()
    {
        if (!m_buffer.isEmpty() && m_out.write(m_buffer) != m_buffer.size())
            throw ReportError(QStringLiteral("The report \"%1\" could not be written: %2.").arg(m_report, m_out.errorString()));
        m_buffer.clear();
    }

private:
    static constexpr qsizetype FlushAt = 1 << 16;
    QIODevice& m_out;
    QString m_report;
    QByteArray m_buffer;
};

}  // namespace

void writeCsv(RowSource& rows, const ReportContext& context, QIODevice& out)
{
    CsvBuffer csv(out, context.definition.name);
    if (context.definition.exportHeadings) {
        bool first = true;
        for (const Column& column : context.definition.columns) {
            csv.field(column.heading, first);
            first = false;
        }
        csv.endRecord();
    }
    Row row;
    while (rows.next(row)) {
        for (qsizetype i = 0; i < row.cells.size(); ++i)
            csv.field(row.cells[i], i == 0);
        csv.endRecord();
    }
    csv.flush();
}

void write(ExportFormat format, RowSource& rows, const ReportContext& context, QIODevice& out)
{
    switch (format) {
    case ExportFormat::Pdf: writePdf(rows, context, out); return;
    case ExportFormat::Csv: writeCsv(rows, context, out); return;
    case ExportFormat::Xlsx: writeXlsx(rows, context, out); return;
    }
}

}  // namespace reportengine
