/*
 * Passes a field's reads and writes to its table by index.
 */
#include "dataset/Table.h"

namespace dataset
{

Field& Field::operator=(const QString& value)
{
    m_table->setValue(m_index, value);
    return *this;
}

QString Field::asString() const
{
    return m_table->value(m_index).toString();
}

} // namespace dataset
