#pragma once

#include "reportengine/ReportDefinition.h"
#include "reportengine/RowSource.h"

#include <QString>

#include <functional>
#include <vector>

namespace reportengine
{

// A report's rows worked out in memory from one pass over its table, in groups: a stock-take
// against its catalogue, or counts by location.
class ComputedRows
{
  public:
    struct Group {
        QString name;
        qint64 rows = 0;
    };
    virtual ~ComputedRows() = default;
    virtual std::vector<Group> groups() const = 0;
    // The table's rows that were counted, for the total line.
    virtual qint64 counted() const = 0;
    // Row index (from 0, across the groups) with the cells the columns name.
    virtual Row row(qint64 index, const QList<Column>& columns) const = 0;
};

// Computed rows from the first, for an export, each made by row(index).
class ComputedRowSource final : public RowSource
{
  public:
    ComputedRowSource(std::function<Row(qint64)> row, const std::vector<ComputedRows::Group>& groups)
        : m_row(std::move(row)), m_groups(qint64(groups.size()))
    {
        for (const ComputedRows::Group& group : groups)
            m_count += group.rows;
    }
    qint64 rowCount() const override { return m_count; }
    qint64 groupCount() const override { return m_groups; }
    bool next(Row& row) override
    {
        if (m_next >= m_count)
            return false;
        row = m_row(m_next++);
        return true;
    }

  private:
    std::function<Row(qint64)> m_row;
    qint64 m_groups = 0;
    qint64 m_count = 0;
    qint64 m_next = 0;
};

} // namespace reportengine
