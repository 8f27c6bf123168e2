#pragma once

#include "reportengine/ReportContext.h"
#include "reportengine/RowSource.h"

#include <QFont>
#include <QPageSize>
#include <QSizeF>

class QPainter;

namespace reportengine
{

// Draws a label sheet: one label a row, across and then down, each with the barcode's symbol,
// its text under it and the other columns small. Coordinates are tenths of a point from the
// paper's top left corner, as PagePainter's.
class LabelPainter
{
  public:
    explicit LabelPainter(const ReportContext& context);

    static QPageSize paperOf(const LabelSheet& sheet);
    QSizeF pageSize() const { return m_page; }
    int labelsPerPage() const { return m_context.definition.sheet.perSheet(); }
    int pageCount(qint64 labels) const;
    void paintLabel(QPainter& painter, int slot, const Row& row) const;

  private:
    struct BarcodeText {
        QFont font;
        QString text;
        int flags;
        double height;
    };
    BarcodeText fitText(const QString& text, double width) const;

    const ReportContext m_context;
    QSizeF m_page;
    qsizetype m_symbolColumn;
    double m_textScale; // smaller text on small labels
    QFont m_smallFont;
    QFont m_noteFont;
};

} // namespace reportengine
