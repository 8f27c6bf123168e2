#include "reportengine/ReportPages.h"

#include <QPainter>

namespace reportengine
{

QPageSize paperOf(const ReportDefinition& definition)
{
    if (definition.layout == Layout::Labels)
        return LabelPainter::paperOf(definition.sheet);
    return QPageSize(QPageSize::A4);
}

ReportPages::ReportPages(const ReportContext& context, const std::vector<Row>& rows) : m_rows(rows)
{
    if (context.definition.layout == Layout::Labels) {
        m_labels = std::make_unique<LabelPainter>(context);
        return;
    }
    m_painter = std::make_unique<PagePainter>(context, paperOf(context.definition).size(QPageSize::Point));
    m_lines.reserve(rows.size() + 16);
    LineBuilder builder(context.definition);
    const auto keep = [this](const Line& line) { m_lines.push_back(line); };
    for (const Row& row : rows)
        builder.add(row, keep);
    builder.finish(keep);
}

QSizeF ReportPages::pageSize() const
{
    return m_labels ? m_labels->pageSize() : m_painter->pageSize();
}

int ReportPages::pageCount() const
{
    return m_labels ? m_labels->pageCount(qint64(m_rows.size())) : m_painter->pageCount(qint64(m_lines.size()));
}

void ReportPages::paintPage(QPainter& painter, int page)
{
    if (m_labels) {
        const size_t perPage = size_t(m_labels->labelsPerPage());
        const size_t first = size_t(page - 1) * perPage;
        for (size_t i = first; i < m_rows.size() && i < first + perPage; ++i)
            m_labels->paintLabel(painter, int(i - first), m_rows[i]);
        return;
    }
    const size_t perPage = size_t(m_painter->linesPerPage());
    m_painter->beginPage(painter, page, pageCount());
    const size_t first = size_t(page - 1) * perPage;
    for (size_t i = first; i < m_lines.size() && i < first + perPage; ++i)
        m_painter->paintLine(painter, int(i - first), m_lines[i]);
    m_painter->endPage(painter);
}

} // namespace reportengine
