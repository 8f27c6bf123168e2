#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace reportengine
{

// One row as a report shows it: the cells follow the definition's columns.
struct Row {
    QStringList cells;
    QString group;
    QString symbology = {}; // the symbology its symbol column is drawn in
};

// Rows in report order, read once from the start. The counts are asked, if at all, before
// the first row.
class RowSource
{
  public:
    virtual ~RowSource() = default;
    virtual qint64 rowCount() const = 0;
    virtual qint64 groupCount() const = 0;
    virtual bool next(Row& row) = 0;
};

// Rows held in memory, for a caller that has them already.
class MemoryRows final : public RowSource
{
  public:
    explicit MemoryRows(const std::vector<Row>& rows);
    qint64 rowCount() const override { return qint64(m_rows.size()); }
    qint64 groupCount() const override { return m_groups; }
    bool next(Row& row) override;

  private:
    const std::vector<Row>& m_rows;
    qint64 m_groups = 0;
    size_t m_next = 0;
};

} // namespace reportengine
