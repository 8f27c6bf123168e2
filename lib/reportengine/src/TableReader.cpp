/*
 * Serves the rows of a definition under a selection, one at a time, passing each call on to the
 * row source of a snapshot it owns.
 */
#include "reportengine/TableReader.h"

#include "reportengine/ReportSnapshot.h"

namespace reportengine
{

// m_rows is made from m_snapshot, which must therefore be initialized first.
TableReader::TableReader(const ReportDefinition& definition, const QList<Condition>& selection)
    : m_snapshot(std::make_unique<ReportSnapshot>(definition, selection)), m_rows(m_snapshot->everyRow())
{
}

TableReader::~TableReader() = default;

qint64 TableReader::rowCount() const
{
    return m_rows->rowCount();
}

qint64 TableReader::groupCount() const
{
    return m_rows->groupCount();
}

bool TableReader::next(Row& row)
{
    return m_rows->next(row);
}

} // namespace reportengine
