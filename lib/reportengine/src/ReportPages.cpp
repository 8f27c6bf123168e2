/*
 * Gives random access to the pages of a report held in a snapshot, so one page can be painted
 * without running through those before it. The constructor works out how many lines the groups
 * take and where each group starts; readPage uses those tables to tell which lines fall on a page
 * and fetches only their rows. page() keeps recently read pages, and paintPage draws from them.
 * Label sheets skip the line tables, since a label's page follows from its row number.
 */
#include "reportengine/ReportPages.h"

#include "reportengine/ReportSnapshot.h"

#include <QPainter>

#include <algorithm>

namespace reportengine
{

// Label sheets bring their own paper size; the other layouts are always on A4.
QPageSize paperOf(const ReportDefinition& definition)
{
    if (definition.layout == Layout::Labels)
        return LabelPainter::paperOf(definition.sheet);
    return QPageSize(QPageSize::A4);
}

ReportPages::ReportPages(const ReportContext& context, ReportSnapshot& snapshot) : m_snapshot(snapshot)
{
    if (context.definition.layout == Layout::Labels) {
        m_labels = std::make_unique<LabelPainter>(context);
        m_pageCount = m_labels->pageCount(snapshot.rowCount());
        return;
    }
    m_painter = std::make_unique<PagePainter>(context, paperOf(context.definition).size(QPageSize::Point));
    // A group takes its heading, its rows and its count; the total comes last.
    const bool grouped = !context.definition.groupField.isEmpty();
    qint64 rows = 0;
    for (const ReportSnapshot::Group& group : snapshot.groups()) {
        if (grouped) {
            m_groupFirstLines.push_back(m_lineCount);
            m_groupFirstRows.push_back(rows);
        }
        m_lineCount += group.rows + (grouped ? 2 : 0);
        rows += group.rows;
    }
    // The total is counted even when there are no rows, so an empty report still has one line.
    ++m_lineCount;
    m_pageCount = m_painter->pageCount(m_lineCount);
}

QSizeF ReportPages::pageSize() const
{
    return m_labels ? m_labels->pageSize() : m_painter->pageSize();
}

// Kept pages stand with the latest used first, and the last one is dropped when the store is full.
// The returned reference points into that store, so use it before asking for another page, which
// may move or drop the entry.
const ReportPages::Page& ReportPages::page(int page)
{
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [page](const auto& p) { return p.first == page; });
    if (kept != m_kept.end()) {
        if (kept != m_kept.begin())
            std::rotate(m_kept.begin(), kept, kept + 1);
        return m_kept.front().second;
    }
    Page read = readPage(page);
    if (m_kept.size() >= keptPages)
        m_kept.pop_back();
    m_kept.emplace_front(page, std::move(read));
    return m_kept.front().second;
}

// The lines from the page's first to its last, and the rows among them read in one go: the data
// lines of consecutive groups hold consecutive rows.
ReportPages::Page ReportPages::readPage(int page)
{
    Page result;
    if (m_labels) {
        const qint64 perPage = m_labels->labelsPerPage();
        // Pages count from 1 and rows from 0: with 24 labels to a page, page 2 starts at row 24.
        result.labels = m_snapshot.rows(qint64(page - 1) * perPage, perPage);
        return result;
    }
    const ReportDefinition& definition = m_snapshot.definition();
    const std::vector<ReportSnapshot::Group>& groups = m_snapshot.groups();
    const qint64 first = qint64(page - 1) * m_painter->linesPerPage();
    const qint64 end = std::min(m_lineCount, first + m_painter->linesPerPage());
    // Each line as the kind it is, and for a data line the number of its row.
    struct Place {
        Line::Kind kind;
        size_t group;
        qint64 row;
    };
    std::vector<Place> places;
    for (qint64 line = first; line < end; ++line) {
        if (line == m_lineCount - 1) {
            places.push_back({Line::Total, 0, 0});
        } else if (m_groupFirstLines.empty()) {
            places.push_back({Line::Data, 0, line});
        } else {
            const size_t group = size_t(std::upper_bound(m_groupFirstLines.begin(), m_groupFirstLines.end(), line) -
                                        m_groupFirstLines.begin() - 1);
            const qint64 offset = line - m_groupFirstLines[group];
            const Line::Kind kind = offset == 0                        ? Line::GroupHeader
                                    : offset == groups[group].rows + 1 ? Line::GroupFooter
                                                                       : Line::Data;
            places.push_back({kind, group, m_groupFirstRows[group] + offset - 1});
        }
    }
    qint64 firstRow = -1;
    qint64 rowCount = 0;
    for (const Place& place : places)
        if (place.kind == Line::Data) {
            if (firstRow < 0)
                firstRow = place.row;
            ++rowCount;
        }
    // A page may hold only headings, counts or the total; then the snapshot is not asked for rows.
    const std::vector<Row> rows = rowCount > 0 ? m_snapshot.rows(firstRow, rowCount) : std::vector<Row>();
    for (const Place& place : places) {
        switch (place.kind) {
        case Line::Total:
            result.lines.push_back(
                LineBuilder::total(definition, m_snapshot.rowCount(),
                                   definition.layout == Layout::Aggregate ? m_snapshot.countedRows() : 0));
            break;
        case Line::GroupHeader:
            result.lines.push_back(LineBuilder::groupHeader(definition, groups[place.group].value));
            break;
        case Line::GroupFooter:
            result.lines.push_back(LineBuilder::groupFooter(definition, groups[place.group].rows));
            break;
        case Line::Data:
            // If fewer rows come back than were asked for, the line is left out instead of reading
            // past the end.
            if (const qint64 i = place.row - firstRow; i < qint64(rows.size()))
                result.lines.push_back(Line{Line::Data, rows[size_t(i)].cells, {}, rows[size_t(i)].symbology});
            break;
        }
    }
    return result;
}

// The position in the kept page is the slot on the paper, so labels and lines must stay in the
// order readPage gave them.
void ReportPages::paintPage(QPainter& painter, int number)
{
    const Page& shown = page(number);
    if (m_labels) {
        for (size_t i = 0; i < shown.labels.size(); ++i)
            m_labels->paintLabel(painter, int(i), shown.labels[i]);
        return;
    }
    m_painter->beginPage(painter, number, m_pageCount);
    for (size_t i = 0; i < shown.lines.size(); ++i)
        m_painter->paintLine(painter, int(i), shown.lines[i]);
    m_painter->endPage(painter);
}

} // namespace reportengine
