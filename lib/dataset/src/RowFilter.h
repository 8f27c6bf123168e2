#pragma once

#include "SqlErrors.h"

#include "dataset/QuerySql.h"
#include "dataset/RowQuery.h"

#include <QList>
#include <QSqlQuery>

namespace dataset
{

// A query's row test, with its fields found among the values a row is read with.
class RowFilter
{
  public:
    RowFilter() = default;
    // Throws DatabaseError naming a field that the table lacks.
    RowFilter(const RowTest& test, const QueryTarget& target) : m_test(test)
    {
        for (const QString& field : test.fields) {
            const qsizetype column = target.fields.indexOf(field);
            if (column < 0)
                fail("The table " + target.table + " has no field \"" + field + "\".");
            m_columns << int(column) + 2; // after the key and the sort value
        }
    }
    bool active() const { return bool(m_test); }
    bool holds(const QSqlQuery& query) const
    {
        QStringList values;
        for (int column : m_columns)
            values << query.value(column).toString();
        return m_test.holds(values);
    }

  private:
    RowTest m_test;
    QList<int> m_columns;
};

} // namespace dataset
