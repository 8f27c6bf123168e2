/*
 * Serves rows held in memory, counting a group at each change between neighbours: A, A, B, A makes
 * three groups.
 */
#include "reportengine/RowSource.h"

namespace reportengine
{

MemoryRows::MemoryRows(const std::vector<Row>& rows) : m_rows(rows)
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (i == 0 || m_rows[i].group != m_rows[i - 1].group)
            ++m_groups;
}

bool MemoryRows::next(Row& row)
{
    if (m_next >= m_rows.size())
        return false;
    row = m_rows[m_next++];
    return true;
}

} // namespace reportengine
