#include "Fail.h"
#include "reportengine/Exporters.h"
#include "reportengine/PagePainter.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace reportengine
{

void paintReport(RowSource& rows, const ReportContext& context, QPagedPaintDevice& device, int firstPage, int lastPage)
{
    PagePainter pages(context, device.pageLayout().fullRectPoints().size());
    const int perPage = pages.linesPerPage();
    const int pageCount =
        pages.pageCount(LineBuilder::lineCount(context.definition, rows.rowCount(), rows.groupCount()));
    firstPage = std::max(firstPage, 1);
    lastPage = lastPage < 1 ? pageCount : std::min(lastPage, pageCount);

    QPainter painter;
    if (!painter.begin(&device))
        fail(QStringLiteral("The report \"%1\" cannot be drawn: the printer or file refused to start.")
                 .arg(context.definition.name));
    const double scale = device.width() / pages.pageSize().width();
    painter.scale(scale, scale);

    qint64 lineNumber = 0;
    int pageShown = 0;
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
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(int(72 * PagePainter::UnitsPerPoint));
    writer.setTitle(context.title);
    writer.setCreator(QStringLiteral("reportengine"));
    paintReport(rows, context, writer);
}

} // namespace reportengine
