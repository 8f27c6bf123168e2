#include "PageView.h"

#include <QPageSize>
#include <QPainter>

namespace reportengine
{
namespace
{

constexpr int Border = 12;

} // namespace

PageView::PageView(const ReportContext& context, std::vector<Line> lines, QWidget* parent)
    : QWidget(parent), m_painter(context, QPageSize(QPageSize::A4).size(QPageSize::Point)), m_lines(std::move(lines))
{
}

int PageView::pageCount() const
{
    return m_painter.pageCount(qint64(m_lines.size()));
}

QSize PageView::paperPixels(double zoom) const
{
    const double perUnit = zoom * logicalDpiX() / 72.0 / PagePainter::UnitsPerPoint;
    return (m_painter.pageSize() * perUnit).toSize();
}

void PageView::showPage(int page, double zoom)
{
    m_page = page;
    m_zoom = zoom;
    resize(paperPixels(zoom) + QSize(2 * Border, 2 * Border));
    update();
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QSize paper = paperPixels(m_zoom);
    painter.fillRect(QRect(QPoint(Border + 3, Border + 3), paper), Qt::gray);
    painter.fillRect(QRect(QPoint(Border, Border), paper), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(Border, Border);
    const double scale = double(paper.width()) / m_painter.pageSize().width();
    painter.scale(scale, scale);

    const int perPage = m_painter.linesPerPage();
    m_painter.beginPage(painter, m_page, pageCount());
    const size_t first = size_t(m_page - 1) * size_t(perPage);
    for (size_t i = first; i < m_lines.size() && i < first + size_t(perPage); ++i)
        m_painter.paintLine(painter, int(i - first), m_lines[i]);
    m_painter.endPage(painter);
}

} // namespace reportengine
