/*
 * Paints one label of a label sheet at a time: the barcode on top, its text below, and a small
 * line with the row's other cells at the bottom. The constructor derives the page size, the text
 * scale and the small fonts from the sheet; paintLabel() then places a label by its slot alone and
 * keeps nothing between calls, so labels may be painted in any order.
 */
#include "reportengine/LabelPainter.h"

#include "PageText.h"
#include "reportengine/BarcodeSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace reportengine
{
namespace
{

// Tenths of a point, for a label 30 mm or more high; smaller labels scale them down.
constexpr double Padding = 1.5 * UnitsPerMm;
constexpr double SmallHeight = 85;
constexpr double Gap = 20;
// The widest a single module may get. A short code on a wide label stays at this width and is
// centred, not stretched.
constexpr double MaxModule = 0.5 * UnitsPerMm;
// Largest first: fitText() takes the first that fits and falls back on the last as the smallest.
constexpr int TextSizes[] = {90, 80, 70, 60};
constexpr double FullSizeLabel = 30 * UnitsPerMm;

} // namespace

// The scale never exceeds 1, so tall labels do not enlarge the text. A label 15 mm high gets 0.5,
// and the size 90 becomes 45.
LabelPainter::LabelPainter(const ReportContext& context)
    : m_context(context), m_symbolColumn(symbolColumn(context.definition)),
      m_textScale(std::min(1.0, context.definition.sheet.labelHeight * UnitsPerMm / FullSizeLabel)),
      m_smallFont(pageFont(int(60 * m_textScale))), m_noteFont(pageFont(int(60 * m_textScale)))
{
    const LabelSheet& sheet = context.definition.sheet;
    m_page = QSizeF(sheet.paperWidth, sheet.paperHeight) * UnitsPerMm;
    m_noteFont.setItalic(true);
}

QPageSize LabelPainter::paperOf(const LabelSheet& sheet)
{
    return QPageSize(QSizeF(sheet.paperWidth, sheet.paperHeight), QPageSize::Millimeter, sheet.paper);
}

// Rounds up, and gives one page even without labels. With 24 labels a page, 24 fill one page and
// 25 need two.
int LabelPainter::pageCount(qint64 labels) const
{
    return int(std::max<qint64>(1, (labels + labelsPerPage() - 1) / labelsPerPage()));
}

// Slots count from 0, left to right and then down: with three labels across, slot 4 is the second
// label of the second row. The slot is not checked, so the caller must start a new page after
// labelsPerPage() labels.
void LabelPainter::paintLabel(QPainter& painter, int slot, const Row& row) const
{
    const LabelSheet& sheet = m_context.definition.sheet;
    const QRectF label((sheet.marginLeft + (slot % sheet.across) * sheet.pitchAcross) * UnitsPerMm,
                       (sheet.marginTop + (slot / sheet.across) * sheet.pitchDown) * UnitsPerMm,
                       sheet.labelWidth * UnitsPerMm, sheet.labelHeight * UnitsPerMm);
    const QRectF inner = label.adjusted(Padding, Padding, -Padding, -Padding);
    const QString text = printableText(row.cells.value(m_symbolColumn));
    const BarcodeText shown = fitText(text, inner.width());
    const double smallHeight = SmallHeight * m_textScale;
    // The bars take what the texts leave.
    const double textTop = std::max(inner.top(), inner.bottom() - smallHeight - shown.height - Gap);
    // When the texts use up the height this box is zero high, and the symbol's paint() then draws
    // nothing.
    const QRectF symbolBox(inner.left(), inner.top(), inner.width(), std::max(0.0, textTop - Gap - inner.top()));
    const QRectF textBox(inner.left(), textTop, inner.width(), shown.height);
    const QRectF smallBox(inner.left(), inner.bottom() - smallHeight, inner.width(), smallHeight);

    // The symbol is made from the cell as it stands, not from the printable text, so that a scan
    // gives back the data. Without a symbology field all labels use Code 128.
    const BarcodeSymbol symbol = BarcodeSymbol::encode(
        row.cells.value(m_symbolColumn),
        m_context.definition.symbologyField.isEmpty() ? QStringLiteral("Code 128") : row.symbology);
    symbol.paint(painter, symbolBox, MaxModule);
    painter.setPen(Qt::black);
    painter.setFont(shown.font);
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | shown.flags, shown.text);

    QStringList others;
    for (qsizetype i = 0; i < row.cells.size(); ++i)
        if (i != m_symbolColumn)
            others.append(printableText(row.cells[i]));
    const QString note = symbol.note();
    double noteWidth = 0;
    if (!note.isEmpty()) {
        const QFontMetricsF metrics(m_noteFont);
        // The note gets at most half the line, so the other cells keep at least the rest, less the
        // gap.
        noteWidth = std::min(smallBox.width() / 2, metrics.horizontalAdvance(note));
        painter.setFont(m_noteFont);
        painter.drawText(smallBox, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                         metrics.elidedText(note, Qt::ElideRight, noteWidth));
    }
    painter.setFont(m_smallFont);
    const double width = smallBox.width() - (noteWidth > 0 ? noteWidth + Gap : 0);
    painter.drawText(QRectF(smallBox.left(), smallBox.top(), width, smallBox.height()),
                     (note.isEmpty() ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignBottom | Qt::TextSingleLine,
                     QFontMetricsF(m_smallFont).elidedText(others.join(QStringLiteral("  ")), Qt::ElideRight, width));
}

// The barcode's text on one line in the largest size that holds it whole, else on two lines,
// else shortened.
LabelPainter::BarcodeText LabelPainter::fitText(const QString& text, double width) const
{
    for (const int size : TextSizes) {
        const QFont font = pageFont(int(size * m_textScale));
        const QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(text) <= width)
            return {font, text, Qt::TextSingleLine, metrics.height()};
    }
    const QFont font = pageFont(int(TextSizes[std::size(TextSizes) - 1] * m_textScale));
    const QFontMetricsF metrics(font);
    // Wrapping makes as many lines as the text needs, so a bounding height above two line spacings
    // means that two lines do not hold it.
    const QRectF twoLines(0, 0, width, 2 * metrics.lineSpacing());
    if (metrics.boundingRect(twoLines, Qt::TextWrapAnywhere, text).height() <= twoLines.height())
        return {font, text, Qt::TextWrapAnywhere, twoLines.height()};
    return {font, metrics.elidedText(text, Qt::ElideRight, width), Qt::TextSingleLine, metrics.height()};
}

} // namespace reportengine
