#pragma once

#include "reportengine/ReportContext.h"
#include "reportengine/RowSource.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QRawFont>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace reportengine
{

// One printed line of a report. Every line has the same height, so the page that a line
// falls on follows from its number alone and "Page N of M" is known before drawing.
struct Line {
    enum Kind { GroupHeader, Data, GroupFooter, Total };
    Kind kind = Data;
    QStringList cells;
    QString text;
    QString symbology = {}; // of a data line's symbol column
};

// Turns rows into lines: a header and a count around each group, the total at the end (of an
// aggregate: its rows and the sum of its count).
class LineBuilder
{
  public:
    explicit LineBuilder(const ReportDefinition& definition);
    static qint64 lineCount(const ReportDefinition& definition, qint64 rows, qint64 groups);
    // The lines around the rows: a group's heading and count, and the total (of an aggregate
    // with a count column, with the rows it counted).
    static Line groupHeader(const ReportDefinition& definition, const QString& group);
    static Line groupFooter(const ReportDefinition& definition, qint64 rows);
    static Line total(const ReportDefinition& definition, qint64 rows, qint64 counted);

    template <typename Sink> void add(const Row& row, Sink&& sink);
    template <typename Sink> void finish(Sink&& sink);

  private:
    const ReportDefinition& m_definition;
    qsizetype m_countColumn = -1;
    bool m_inGroup = false;
    QString m_group;
    qint64 m_groupRows = 0;
    qint64 m_rows = 0;
    qint64 m_counted = 0; // the sum of the count column
};

// Draws the page frame and the lines of a report on pages of a given size. Coordinates are
// tenths of a point from the paper's top left corner; the caller scales the painter to them.
class PagePainter
{
  public:
    static constexpr double UnitsPerPoint = 10;

    PagePainter(const ReportContext& context, QSizeF pagePoints);

    QSizeF pageSize() const { return m_page; }
    int linesPerPage() const { return m_linesPerPage; }
    int pageCount(qint64 lines) const;

    // A page is beginPage, its lines, endPage; the data cells of a page are drawn together at
    // its end, because one run of glyphs costs a PDF far less than one per cell.
    void beginPage(QPainter& painter, int page, int pageCount);
    void paintLine(QPainter& painter, int slot, const Line& line);
    void endPage(QPainter& painter);

  private:
    static QString fitted(const QString& text, double width, const QFontMetricsF& metrics);
    // fitted() for text already made printable.
    static QString elided(const QString& shown, double width, const QFontMetricsF& metrics);
    void drawCell(QPainter& painter, QPointF origin, const QString& text, double width, bool alignRight = false);
    void drawSymbolCell(QPainter& painter, qsizetype column, double top, const QString& text, const QString& symbology);

    const ReportContext m_context;
    QSizeF m_page;
    QFont m_titleFont;
    QFont m_smallFont;
    QFont m_bodyFont;
    QFont m_boldFont;
    QFontMetricsF m_bodyMetrics;
    QFontMetricsF m_boldMetrics;
    QRawFont m_bodyRaw;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
    QList<double> m_columnX;
    QList<double> m_columnWidth;
    QList<bool> m_alignRight; // numbers, by column
    qsizetype m_symbolColumn = -1;
    double m_lineHeight;
    double m_bodyTop = 0;
    int m_linesPerPage = 1;
};

template <typename Sink> void LineBuilder::add(const Row& row, Sink&& sink)
{
    const bool grouped = !m_definition.groupField.isEmpty();
    if (grouped && (!m_inGroup || row.group != m_group)) {
        if (m_inGroup)
            sink(groupFooter(m_definition, m_groupRows));
        m_inGroup = true;
        m_group = row.group;
        m_groupRows = 0;
        sink(groupHeader(m_definition, row.group));
    }
    ++m_groupRows;
    ++m_rows;
    if (m_countColumn >= 0)
        m_counted += row.cells.value(m_countColumn).toLongLong();
    sink(Line{Line::Data, row.cells, {}, row.symbology});
}

template <typename Sink> void LineBuilder::finish(Sink&& sink)
{
    if (m_inGroup)
        sink(groupFooter(m_definition, m_groupRows));
    m_inGroup = false;
    sink(total(m_definition, m_rows, m_counted));
}

} // namespace reportengine
