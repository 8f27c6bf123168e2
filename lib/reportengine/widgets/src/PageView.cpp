#include "PageView.h"

#include <QPainter>

namespace reportengine
{
namespace
{

constexpr int Border = 12;

} // namespace

PageView::PageView(const ReportContext& context, ReportSnapshot& snapshot, QWidget* parent)
    : QWidget(parent), m_pages(context, snapshot)
{
}

int PageView::pageCount() const
{
    return m_pages.pageCount();
}

QSize PageView::paperPixels(double zoom) const
{
    const double perUnit = zoom * logicalDpiX() / 72.0 / PagePainter::UnitsPerPoint;
    return (m_pages.pageSize() * perUnit).toSize();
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
    const double scale = double(paper.width()) / m_pages.pageSize().width();
    painter.scale(scale, scale);
    m_pages.paintPage(painter, m_page);
}

} // namespace reportengine
