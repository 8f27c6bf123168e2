/*
 * Draws a report in one forward pass over its rows onto a paged device, and writes a PDF by
 * handing a PDF writer to the same drawing code. Label sheets go to paintLabels; for the other
 * layouts a builder turns rows into lines and calls back with each. In both cases a running number
 * alone decides page and slot, so rows before the asked page range are still read and counted,
 * just not drawn.
 */
#include "Fail.h"
#include "reportengine/Exporters.h"
#include "reportengine/PagePainter.h"
#include "reportengine/ReportPages.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace reportengine
{
namespace
{

// Qt's PDF writer does not look at what its device answers, so a refused write would pass for a
// finished document; this passes the bytes on and remembers a refusal.
class CheckedOutput final : public QIODevice
{
  public:
    // Opens only itself, because a QIODevice refuses writes until it is open; the wrapped device
    // must already have been opened by the caller.
    explicit CheckedOutput(QIODevice& out) : m_out(out) { open(QIODevice::WriteOnly); }
    bool refused() const { return m_refused; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        // The refusal is sticky: after one short or failed write nothing more reaches the wrapped
        // device, so no later bytes land behind a gap.
        if (m_refused || m_out.write(data, length) != length) {
            m_refused = true;
            return -1;
        }
        return length;
    }

  private:
    QIODevice& m_out;
    bool m_refused = false;
};

void beginPainting(QPainter& painter, QPagedPaintDevice& device, const ReportContext& context, double pageWidth)
{
    if (!painter.begin(&device))
        fail(QStringLiteral("The report \"%1\" cannot be drawn: the printer or file refused to start.")
                 .arg(context.definition.name));
    // Must follow begin(), which resets the painter's transformation. A device 2975 pixels wide
    // with a page 5950 units wide gives 0.5, and the same factor serves both directions to keep
    // proportions.
    const double scale = device.width() / pageWidth;
    painter.scale(scale, scale);
}

// A sheet is full before the next begins, so the page of a label follows from its number.
void paintLabels(RowSource& rows, const ReportContext& context, QPagedPaintDevice& device, int firstPage, int lastPage)
{
    const LabelPainter labels(context);
    QPainter painter;
    beginPainting(painter, device, context, labels.pageSize().width());
    const int perPage = labels.labelsPerPage();
    firstPage = std::max(firstPage, 1);
    qint64 number = 0;
    // Starting at the first wanted page means no newPage() comes before the first label, as the
    // device already offers a fresh page.
    int pageShown = firstPage;
    Row row;
    while (rows.next(row)) {
        // Counting from 0 with 24 labels to a page, label 23 is page 1, slot 23, and label 24 is
        // page 2, slot 0.
        const int page = int(number / perPage) + 1;
        const int slot = int(number % perPage);
        ++number;
        if (page < firstPage)
            continue;
        // A lastPage below 1 sets no upper limit; otherwise reading stops at the first row past
        // the range.
        if (lastPage > 0 && page > lastPage)
            break;
        if (page != pageShown) {
            device.newPage();
            pageShown = page;
        }
        labels.paintLabel(painter, slot, row);
    }
    painter.end();
}

} // namespace

void paintReport(RowSource& rows, const ReportContext& context, QPagedPaintDevice& device, int firstPage, int lastPage)
{
    if (context.definition.layout == Layout::Labels)
        return paintLabels(rows, context, device, firstPage, lastPage);
    PagePainter pages(context, device.pageLayout().fullRectPoints().size());
    const int perPage = pages.linesPerPage();
    // The page count is worked out from row and group counts before any row is read, since
    // beginPage needs it from the first page on.
    const int pageCount =
        pages.pageCount(LineBuilder::lineCount(context.definition, rows.rowCount(), rows.groupCount()));
    firstPage = std::max(firstPage, 1);
    lastPage = lastPage < 1 ? pageCount : std::min(lastPage, pageCount);

    QPainter painter;
    beginPainting(painter, device, context, pages.pageSize().width());

    qint64 lineNumber = 0;
    int pageShown = 0;
    // The builder calls this for each line in print order. The number must advance before the
    // range check, or skipped lines would shift later ones onto wrong pages.
    const auto place = [&](const Line& line) {
        const int page = int(lineNumber / perPage) + 1;
        const int slot = int(lineNumber % perPage);
        ++lineNumber;
        if (page < firstPage || page > lastPage)
            return;
        if (page != pageShown) {
            if (pageShown != 0) {
                pages.endPage(painter);
                device.newPage();
            }
            pageShown = page;
            pages.beginPage(painter, page, pageCount);
        }
        pages.paintLine(painter, slot, line);
    };
    LineBuilder builder(context.definition);
    Row row;
    while (rows.next(row))
        builder.add(row, place);
    builder.finish(place);
    pages.endPage(painter);
    painter.end();
}

void writePdf(RowSource& rows, const ReportContext& context, QIODevice& out)
{
    CheckedOutput checked(out);
    {
        // The inner scope destroys the writer before the refusal is checked, so whatever it still
        // writes at its end is covered too.
        QPdfWriter writer(&checked);
        writer.setPageSize(paperOf(context.definition));
        // Margins, paper and resolution have to be set before paintReport, which takes the page
        // size and the device width from them.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(int(72 * PagePainter::UnitsPerPoint));
        writer.setTitle(context.title);
        writer.setCreator(QStringLiteral("reportengine"));
        paintReport(rows, context, writer);
    }
    if (checked.refused())
        fail(QStringLiteral("The report \"%1\" could not be written: %2.")
                 .arg(context.definition.name, out.errorString()));
}

} // namespace reportengine
