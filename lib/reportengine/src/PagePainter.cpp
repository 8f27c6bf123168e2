/*
 * Lays out a report's pages and draws them with a QPainter, in tenths of a point. LineBuilder
 * words the group and total lines and tells how many lines there will be; PagePainter's
 * constructor fixes the columns and the lines per page that all drawing then uses. A page is
 * beginPage, then paintLine for its slots, then endPage. The last call is needed because simple
 * cells only collect their glyphs in m_glyphs and m_positions, and endPage draws them as one run.
 */
#include "reportengine/PagePainter.h"

#include "PageText.h"
#include "reportengine/BarcodeSymbol.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace reportengine
{
namespace
{

// Tenths of a point.
constexpr double Margin = 400;
constexpr double TitleHeight = 220;
constexpr double HeadingsTop = Margin + 270;
constexpr double HeadingsHeight = 150;
constexpr double BodyTop = Margin + 470;
constexpr double FooterHeight = 120;
constexpr double BodyBottomGap = 180;
constexpr double LineHeight = 130;
// A line with a barcode symbol: room for bars that a scanner reads, and the text under them.
constexpr double SymbolLineHeight = 400;
constexpr double SymbolTextHeight = 110;
constexpr double SymbolGap = 25;
// Half a millimetre is about 14.2 units; the cap keeps a short text in a wide column from
// stretching into a huge symbol.
constexpr double MaxModule = 0.5 * UnitsPerMm;
constexpr double ColumnGap = 60;
constexpr double FooterIndent = 200;

qsizetype countColumnOf(const ReportDefinition& definition)
{
    for (qsizetype i = 0; i < definition.columns.size(); ++i)
        if (definition.columns[i].aggregate == Aggregate::Count)
            return i;
    return -1;
}

} // namespace

LineBuilder::LineBuilder(const ReportDefinition& definition)
    : m_definition(definition), m_countColumn(countColumnOf(definition))
{
}

// A group adds a header and a footer, and the total is one line more: 100 rows in 4 groups take
// 100 + 8 + 1 = 109 lines.
qint64 LineBuilder::lineCount(const ReportDefinition& definition, qint64 rows, qint64 groups)
{
    return rows + (definition.groupField.isEmpty() ? 0 : 2 * groups) + 1;
}

Line LineBuilder::groupHeader(const ReportDefinition& definition, const QString& group)
{
    // A variance's sections are headed by their own names.
    return Line{Line::GroupHeader,
                {},
                definition.layout == Layout::Variance ? group : definition.groupHeading + QStringLiteral(": ") + group};
}

Line LineBuilder::groupFooter(const ReportDefinition& definition, qint64 rows)
{
    // An aggregate's count label names what its count column sums (scans), not its rows.
    const QString& label = definition.layout == Layout::Aggregate ? definition.totalLabel : definition.countLabel;
    return Line{Line::GroupFooter, {}, label + QStringLiteral(": ") + QString::number(rows)};
}

Line LineBuilder::total(const ReportDefinition& definition, qint64 rows, qint64 counted)
{
    QString text = definition.totalLabel + QStringLiteral(": ") + QString::number(rows);
    // Here rows is the number of combinations and counted the sum of their counts, so 12 rows
    // holding 340 scans show both numbers.
    if (definition.layout == Layout::Aggregate && countColumnOf(definition) >= 0)
        text += QStringLiteral("    ") + definition.countLabel + QStringLiteral(": ") + QString::number(counted);
    return Line{Line::Total, {}, text};
}

// Members are initialised in the order the class declares them, so the fonts must stand before
// their metrics there, and m_symbolColumn before m_lineHeight.
PagePainter::PagePainter(const ReportContext& context, QSizeF pagePoints)
    : m_context(context), m_page(pagePoints * UnitsPerPoint), m_titleFont(pageFont(160, true)),
      m_smallFont(pageFont(80)), m_bodyFont(pageFont(90)), m_boldFont(pageFont(90, true)), m_bodyMetrics(m_bodyFont),
      m_boldMetrics(m_boldFont), m_bodyRaw(QRawFont::fromFont(m_bodyFont)),
      m_symbolColumn(symbolColumn(context.definition)),
      m_lineHeight(m_symbolColumn >= 0 ? SymbolLineHeight : LineHeight)
{
    const auto& columns = context.definition.columns;
    // So many columns that their gaps fill the line still get a sliver each.
    const double available =
        std::max(m_page.width() - 2 * Margin - ColumnGap * double(columns.size() - 1), 10.0 * double(columns.size()));
    double wanted = 0;
    // A variance's section heads its group on the page, so its column is for exports only.
    const auto shown = [&](const Column& column) {
        return !(context.definition.layout == Layout::Variance && column.value == StockValue::Section);
    };
    for (const Column& column : columns)
        wanted += shown(column) ? column.widthMm * UnitsPerMm : 0;
    // Columns shrink together and are not stretched: 6000 wanted with 4500 available gives 0.75,
    // so a width of 1000 becomes 750.
    const double scale = wanted > available ? available / wanted : 1.0;
    double x = Margin;
    for (const Column& column : columns) {
        // A hidden column keeps its entry with width 0, so that indexes still match the
        // definition's columns; x stays put and the next column starts in its place.
        m_columnX.append(x);
        m_columnWidth.append(shown(column) ? column.widthMm * UnitsPerMm * scale : 0);
        m_alignRight.append(isNumberColumn(column));
        if (shown(column))
            x += m_columnWidth.last() + ColumnGap;
    }
    m_bodyTop = BodyTop;
    const double bodyBottom = m_page.height() - Margin - BodyBottomGap;
    // A page 8420 units high has its body from 870 to 7840. That is 6970 / 130, so 53 lines, or 17
    // with symbol lines of 400. A tiny page still gets one line, which also keeps pageCount from
    // dividing by zero.
    m_linesPerPage = std::max(1, int(std::floor((bodyBottom - m_bodyTop) / m_lineHeight)));
}

// Rounds up, and an empty report still has one page: at 53 lines a page, 54 lines give (54 + 52) /
// 53 = 2.
int PagePainter::pageCount(qint64 lines) const
{
    return int(std::max<qint64>(1, (lines + m_linesPerPage - 1) / m_linesPerPage));
}

QString PagePainter::fitted(const QString& text, double width, const QFontMetricsF& metrics)
{
    return elided(printableText(text), width, metrics);
}

// Expects control characters to be replaced already; drawCell does so itself, other texts come
// through fitted.
QString PagePainter::elided(const QString& shown, double width, const QFontMetricsF& metrics)
{
    if (metrics.horizontalAdvance(shown) <= width)
        return shown;
    return metrics.elidedText(shown, Qt::ElideRight, width);
}

// Shaping every cell costs more than the rest of the page; text in the alphabetic scripts that
// the body font covers needs no shaping, so its glyphs are placed directly.
void PagePainter::drawCell(QPainter& painter, QPointF origin, const QString& text, double width, bool alignRight)
{
    const QString shown = printableText(text);
    // Without a usable raw font, each cell takes the slower drawText path at the end.
    bool simple = m_bodyRaw.isValid();
    for (QChar c : shown)
        if (c.unicode() >= 0x0300 || !m_bodyRaw.supportsCharacter(c)) { // from combining marks on, shape
            simple = false;
            break;
        }
    if (simple) {
        const QList<quint32> glyphs = m_bodyRaw.glyphIndexesForString(shown);
        const QList<QPointF> advances = m_bodyRaw.advancesForGlyphIndexes(glyphs);
        double total = 0;
        for (const QPointF& advance : advances)
            total += advance.x();
        // A text that is too wide falls through to the elided path, which draws at once instead of
        // collecting glyphs.
        if (total <= width) {
            // Whole device units (a tenth of a point) keep the PDF's numbers short.
            QPointF pen = alignRight ? origin + QPointF(width - total, 0) : origin;
            // pen keeps the exact sum and only the stored position is rounded. Rounding the
            // advances instead would let the error grow: five of 4.4 end at 22, but five of 4 at
            // 20.
            for (const QPointF& advance : advances) {
                m_positions.append(QPointF(std::round(pen.x()), std::round(pen.y())));
                pen += advance;
            }
            // Glyphs and positions are paired by index in endPage, so both lists must grow by the
            // same number here.
            m_glyphs.append(glyphs);
            return;
        }
    }
    // drawText uses the painter's current font, so callers must have set m_bodyFont, the font
    // measured here.
    const QString fit = elided(shown, width, m_bodyMetrics);
    painter.drawText(alignRight ? origin + QPointF(width - m_bodyMetrics.horizontalAdvance(fit), 0) : origin, fit);
}

// The symbol fills the cell's width above its text; one the symbology cannot carry says so in
// place of the text's tail.
void PagePainter::drawSymbolCell(QPainter& painter, qsizetype column, double top, const QString& text,
                                 const QString& symbology)
{
    const double x = m_columnX[column];
    const double width = m_columnWidth[column];
    const BarcodeSymbol symbol = BarcodeSymbol::encode(
        text, m_context.definition.symbologyField.isEmpty() ? QStringLiteral("Code 128") : symbology);
    // In a line of 400 the bars get 400 - 110 - 50 = 240 units of height, starting 25 below the
    // top.
    symbol.paint(painter, QRectF(x, top + SymbolGap, width, m_lineHeight - SymbolTextHeight - 2 * SymbolGap),
                 MaxModule);
    const double baseline = top + m_lineHeight - SymbolGap - m_bodyMetrics.descent();
    const QString note = symbol.note();
    if (note.isEmpty()) {
        drawCell(painter, QPointF(x, baseline), text, width);
        return;
    }
    const QString mark = QStringLiteral(" (") + note + ')';
    // The note takes at most half the cell: in a width of 1000, a mark of 300 leaves 700 for the
    // text, and one of 700 is cut to 500. It is measured in the body font but drawn in the smaller
    // one.
    const double markWidth = std::min(width / 2, m_bodyMetrics.horizontalAdvance(mark));
    drawCell(painter, QPointF(x, baseline), text, width - markWidth);
    painter.setFont(m_smallFont);
    painter.drawText(QPointF(x + width - markWidth, baseline), fitted(mark, markWidth, QFontMetricsF(m_smallFont)));
    // paintLine sets the body font once for the whole line, so the cells after this one depend on
    // it being put back.
    painter.setFont(m_bodyFont);
}

// The positions are already page coordinates, hence the origin at 0, 0. Both lists are emptied
// afterwards, or the next page would repeat this page's cells.
void PagePainter::endPage(QPainter& painter)
{
    if (m_glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(m_bodyRaw);
    run.setGlyphIndexes(m_glyphs);
    run.setPositions(m_positions);
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(0, 0), run);
    m_glyphs.clear();
    m_positions.clear();
}

void PagePainter::beginPage(QPainter& painter, int page, int pageCount)
{
    const double width = m_page.width() - 2 * Margin;
    painter.setPen(Qt::black);
    painter.setFont(m_titleFont);
    const QRectF titleBox(Margin, Margin, width, TitleHeight);
    // The title is cut at 70 % of the width because the print time shares the same box at its
    // right end.
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                     fitted(m_context.title, width * 0.7, QFontMetricsF(m_titleFont)));
    painter.setFont(m_smallFont);
    painter.drawText(titleBox, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                     QStringLiteral("Printed ") + m_context.printed.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    painter.setPen(QPen(Qt::black, 8));
    painter.drawLine(QPointF(Margin, Margin + TitleHeight + 20), QPointF(Margin + width, Margin + TitleHeight + 20));

    painter.setPen(Qt::black);
    painter.setFont(m_boldFont);
    const auto& columns = m_context.definition.columns;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (m_columnWidth[i] > 0)
            painter.drawText(QRectF(m_columnX[i], HeadingsTop, m_columnWidth[i], HeadingsHeight),
                             (m_alignRight[i] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                             fitted(columns[i].heading, m_columnWidth[i], m_boldMetrics));
    painter.setPen(QPen(Qt::black, 4));
    painter.drawLine(QPointF(Margin, HeadingsTop + HeadingsHeight),
                     QPointF(Margin + width, HeadingsTop + HeadingsHeight));

    painter.setPen(Qt::black);
    painter.setFont(m_smallFont);
    painter.drawText(QRectF(Margin, m_page.height() - Margin - FooterHeight, width, FooterHeight),
                     Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                     QStringLiteral("Page %1 of %2").arg(page).arg(pageCount));
}

// slot counts from 0 at the top of the body and is not checked against m_linesPerPage; slot 2 with
// lines of 130 starts at 870 + 260 = 1130.
void PagePainter::paintLine(QPainter& painter, int slot, const Line& line)
{
    const double top = m_bodyTop + slot * m_lineHeight;
    // Centres the text's height in the line: with a line of 130, ascent 80 and descent 20, the
    // baseline lies at (130 + 80 - 20) / 2 = 95, leaving 15 above and below.
    const double baseline = top + (m_lineHeight + m_bodyMetrics.ascent() - m_bodyMetrics.descent()) / 2;
    const double width = m_page.width() - 2 * Margin;
    switch (line.kind) {
    case Line::Data:
        painter.setFont(m_bodyFont);
        // Cells beyond the known columns are not drawn.
        for (qsizetype i = 0; i < line.cells.size() && i < m_columnX.size(); ++i) {
            if (i == m_symbolColumn)
                drawSymbolCell(painter, i, top, line.cells[i], line.symbology);
            else if (m_columnWidth[i] > 0)
                drawCell(painter, QPointF(m_columnX[i], baseline), line.cells[i], m_columnWidth[i], m_alignRight[i]);
        }
        break;
    case Line::GroupHeader:
        painter.setFont(m_boldFont);
        painter.drawText(QPointF(Margin, baseline), fitted(line.text, width, m_boldMetrics));
        break;
    case Line::GroupFooter:
        painter.setFont(m_bodyFont);
        painter.drawText(QPointF(Margin + FooterIndent, baseline),
                         fitted(line.text, width - FooterIndent, m_bodyMetrics));
        break;
    case Line::Total:
        painter.setPen(QPen(Qt::black, 4));
        painter.drawLine(QPointF(Margin, top + 10), QPointF(Margin + width, top + 10));
        // Takes the pen back from the rule's width of 4 before the text is drawn.
        painter.setPen(Qt::black);
        painter.setFont(m_boldFont);
        painter.drawText(QPointF(Margin, baseline), fitted(line.text, width, m_boldMetrics));
        break;
    }
}

} // namespace reportengine
