#pragma once

#include "reportengine/LabelPainter.h"
#include "reportengine/PagePainter.h"

#include <QPageSize>

#include <memory>
#include <vector>

class QPainter;

namespace reportengine
{

// The paper a report is laid out on: A4, or a label sheet's own.
QPageSize paperOf(const ReportDefinition& definition);

// A report whose rows are held in memory, laid out in pages to be drawn one at a time, as the
// preview shows them. Coordinates are PagePainter's.
class ReportPages
{
  public:
    // The rows must outlive the pages.
    ReportPages(const ReportContext& context, const std::vector<Row>& rows);

    QSizeF pageSize() const;
    int pageCount() const;
    void paintPage(QPainter& painter, int page);

  private:
    const std::vector<Row>& m_rows;
    std::unique_ptr<LabelPainter> m_labels; // a label sheet; else the lines below
    std::unique_ptr<PagePainter> m_painter;
    std::vector<Line> m_lines;
};

} // namespace reportengine
