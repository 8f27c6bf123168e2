#pragma once

#include "reportengine/LabelPainter.h"
#include "reportengine/PagePainter.h"

#include <QPageSize>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace reportengine
{

class ReportSnapshot;

// The paper a report is laid out on: A4, or a label sheet's own.
QPageSize paperOf(const ReportDefinition& definition);

// A report laid out in pages to be drawn one at a time, as the preview shows them. Where each
// page starts follows from the rows of each group alone, so a page is read from the snapshot
// only when it is drawn; the last few are kept. Coordinates are PagePainter's.
class ReportPages
{
  public:
    // The snapshot must outlive the pages.
    ReportPages(const ReportContext& context, ReportSnapshot& snapshot);

    QSizeF pageSize() const;
    int pageCount() const { return m_pageCount; }
    void paintPage(QPainter& painter, int page);
    // What a page shows: its lines (none on a label sheet) or the rows of its labels.
    const std::vector<Line>& lines(int page) { return this->page(page).lines; }
    const std::vector<Row>& labels(int page) { return this->page(page).labels; }

    static constexpr size_t keptPages = 4;

  private:
    // What a page shows: its lines, or the rows of its labels.
    struct Page {
        std::vector<Line> lines;
        std::vector<Row> labels;
    };
    const Page& page(int page);
    Page readPage(int page);

    ReportSnapshot& m_snapshot;
    std::unique_ptr<LabelPainter> m_labels; // a label sheet; else the painter below
    std::unique_ptr<PagePainter> m_painter;
    std::vector<qint64> m_groupFirstLines; // of each group's heading, when the report groups
    std::vector<qint64> m_groupFirstRows;
    qint64 m_lineCount = 0;
    int m_pageCount = 1;
    std::deque<std::pair<int, Page>> m_kept; // the pages drawn last, the latest first
};

} // namespace reportengine
