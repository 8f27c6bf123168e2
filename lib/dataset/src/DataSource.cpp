/*
 * Holds a pointer to one table and emits dataSetChanged only when that pointer changes.
 */
#include "dataset/DataSource.h"

#include "dataset/Table.h"

namespace dataset
{

void DataSource::setDataSet(Table* table)
{
    if (m_table == table)
        return;
    m_table = table;
    emit dataSetChanged();
}

Table* DataSource::dataSet() const
{
    return m_table;
}

} // namespace dataset
