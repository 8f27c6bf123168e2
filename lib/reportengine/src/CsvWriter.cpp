/*
 * Streams a report's rows as CSV records to a device. writeCsv pulls one row at a time from the
 * source and passes its cells to CsvBuffer, whose encoder appends them to a single byte buffer.
 * The buffer goes to the device at the end of a record once it is large enough, and the explicit
 * flush after the last row writes what is left.
 */
#include "Fail.h"
#include "reportengine/Exporters.h"

#include "csv/CsvEncoder.h"

namespace reportengine
{
namespace
{

// Encodes into a buffer and writes it out in large pieces.
class CsvBuffer
{
  public:
    CsvBuffer(QIODevice& out, const QString& report, csv::Formulas formulas)
        : m_out(out), m_report(report), m_encoder(csv::Quoting::WhenNeeded, formulas)
    {
        m_buffer.reserve(FlushAt + 4096);
    }

    void field(const QString& text) { m_encoder.field(m_buffer, text); }
    void number(const QString& text) { m_encoder.number(m_buffer, text); }

    void endRecord()
    {
        m_encoder.endRecord(m_buffer);
        // Tested between records only, so the buffer can outgrow 65536 bytes by the rest of the
        // last record.
        if (m_buffer.size() >= FlushAt)
            flush();
    }

    void flush()
    {
        // A short write counts as a failure as well.
        if (!m_buffer.isEmpty() && m_out.write(m_buffer) != m_buffer.size())
            fail(QStringLiteral("The report \"%1\" could not be written: %2.").arg(m_report, m_out.errorString()));
        m_buffer.clear();
    }

  private:
    static constexpr qsizetype FlushAt = 1 << 16;
    QIODevice& m_out;
    QString m_report;
    QByteArray m_buffer;
    csv::Encoder m_encoder;
};

} // namespace

void writeCsv(RowSource& rows, const ReportContext& context, QIODevice& out)
{
    // People open these in a spreadsheet: a barcode such as =HYPERLINK(...) must stay text.
    CsvBuffer csv(out, context.definition.name,
                  context.definition.spreadsheetSafe ? csv::Formulas::Neutralise : csv::Formulas::Keep);
    if (context.definition.exportHeadings) {
        for (const Column& column : context.definition.columns)
            csv.field(column.heading);
        csv.endRecord();
    }
    QList<bool> numbers;
    for (const Column& column : context.definition.columns)
        numbers.append(isNumberColumn(column));
    Row row;
    while (rows.next(row)) {
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            // value(i) gives false past the end of the list, so a cell beyond the defined columns
            // is written as text.
            if (numbers.value(i))
                csv.number(row.cells[i]);
            else
                csv.field(row.cells[i]);
        }
        csv.endRecord();
    }
    csv.flush();
}

} // namespace reportengine
