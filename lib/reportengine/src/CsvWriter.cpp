#include "Fail.h"
#include "reportengine/Exporters.h"

#include <QStringEncoder>

namespace reportengine
{
namespace
{

class CsvBuffer
{
  public:
    explicit CsvBuffer(QIODevice& out, const QString& report) : m_out(out), m_report(report)
    {
        m_buffer.reserve(FlushAt + 4096);
    }

    void field(const QString& text, bool first)
    {
        if (!first)
            m_buffer += ',';
        bool quote = false;
        for (QChar c : text)
            if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
                quote = true;
                break;
            }
        if (!quote) {
            append(text);
            return;
        }
        QString doubled = text;
        doubled.replace(u'"', QStringLiteral("\"\""));
        m_buffer += '"';
        append(doubled);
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
            fail(QStringLiteral("The report \"%1\" could not be written: %2.").arg(m_report, m_out.errorString()));
        m_buffer.clear();
    }

  private:
    // Encodes straight into the buffer, sparing a temporary per field.
    void append(QStringView text)
    {
        const qsizetype used = m_buffer.size();
        m_buffer.resize(used + m_encoder.requiredSpace(text.size()));
        char* end = m_encoder.appendToBuffer(m_buffer.data() + used, text);
        m_buffer.resize(end - m_buffer.constData());
    }

    static constexpr qsizetype FlushAt = 1 << 16;
    QIODevice& m_out;
    QString m_report;
    QByteArray m_buffer;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
};

} // namespace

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

} // namespace reportengine
