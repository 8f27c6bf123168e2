#pragma once

#include "reportengine/ReportDefinition.h"
#include "reportengine/RowSource.h"
#include "reportengine/SelectionFormula.h"

#include <memory>

namespace reportengine
{

class ReportSnapshot;

// Reads a definition's rows once from the start through a connection of its own (a
// ReportSnapshot), forward only, so the program may hold the table open and the rows need not
// fit in memory; an aggregate is computed by the database in one GROUP BY and streamed the same
// way. The counts are made only when asked, before the first row, in the same read transaction
// as the rows.
class TableReader final : public RowSource
{
  public:
    TableReader(const ReportDefinition& definition, const QList<Condition>& selection);
    ~TableReader() override;
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    qint64 rowCount() const override;
    qint64 groupCount() const override;
    bool next(Row& row) override;

  private:
    std::unique_ptr<ReportSnapshot> m_snapshot;
    std::unique_ptr<RowSource> m_rows; // last, so it goes before the snapshot
};

} // namespace reportengine
