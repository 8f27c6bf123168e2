/*
 * Draws one report page as a white sheet with a grey shadow. showPage stores the page and zoom,
 * resizes the widget and requests a repaint; the page itself is painted later, in paintEvent, so a
 * failure to read it surfaces there and not in showPage.
 */
#include "PageView.h"

#include <QPainter>

#include <exception>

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
    // Pixels per page unit: at 96 dpi and zoom 1.0 a point takes 96 / 72 = 1.33 pixels, divided
    // among its UnitsPerPoint units.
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
    // Taken from the paper's rounded pixel width, so the content fits the white sheet just drawn.
    const double scale = double(paper.width()) / m_pages.pageSize().width();
    painter.save();
    painter.scale(scale, scale);
    try {
        m_pages.paintPage(painter, m_page);
        painter.restore();
    } catch (const std::exception& failure) {
        // A page is read when it is drawn (the server may have ended the preview's session): what
        // failed is said on the page, where the rows would be.
        painter.restore();
        // Covers whatever was painted before the failure, so the message does not stand over half
        // a page.
        painter.fillRect(QRect(QPoint(0, 0), paper), Qt::white);
        painter.setPen(Qt::darkRed);
        painter.drawText(QRect(QPoint(0, 0), paper).adjusted(24, 24, -24, -24), Qt::TextWordWrap,
                         QStringLiteral("This page cannot be shown. ") + QString::fromUtf8(failure.what()) +
                             QStringLiteral(" Close the preview and run the report again."));
    }
}

} // namespace reportengine
