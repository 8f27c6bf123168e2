#pragma once

#include "dataset/RowQuery.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace dataset
{

// The table a query runs on, as SQL needs it.
struct QueryTarget {
    QString table;      // the SQL table's own name
    QString keyColumn;  // the key column's name; "rowid" on SQLite
    QStringList fields; // the table's fields, for checking the names a query uses
    bool postgres = false;
};

// A condition with a ? for each value, in order; empty: every row.
struct SqlCondition {
    QString sql;
    QVariantList values;
    void add(const QString& condition, const QVariantList& bound);
};

// Where a row stands in a query's order: its sort value (null when the field is missing, or
// when the query sorts by key alone) and its key.
struct RowMark {
    QVariant sortValue;
    QVariant key;
};

// The SQL of one query. Every text the user gave is a bound value; field names are checked
// against the table and quoted. Texts compare by bytes on both engines (PostgreSQL: COLLATE "C"),
// so a prefix is a range that an index on the field serves, and both sort alike.
class QuerySql
{
  public:
    // Throws DatabaseError naming a field that the table lacks.
    QuerySql(const RowQuery& query, const QueryTarget& target);

    // The query's filter, its columns qualified by the table's name.
    const SqlCondition& filter() const { return m_filter; }

    // SELECT key, sort value, fields: rows at or after from (its row included) in the query's
    // order, or, backwards, the rows before it in the reverse order; a null from.key starts at
    // that end. The rows of a missing and of a present sort value are read by separate
    // statements, nullSegment choosing which, so that each is one range of an index. A limit
    // below 0 reads them all; marksOnly selects the key and the sort value alone; the engine
    // skips offset rows first.
    SqlCondition rows(const RowMark* from, bool backwards, bool nullSegment, int limit, bool marksOnly = false,
                      int offset = 0) const;
    // The segments in the query's order: the missing values come first ascending, last descending.
    bool nullsFirst() const { return !m_descending; }
    bool sortsByField() const { return !m_sort.isEmpty(); }

    // SELECT COUNT(*) of the rows that match (of one segment only, when the query sorts by a field).
    SqlCondition count() const;
    SqlCondition count(bool nullSegment) const;

    // DELETE FROM the table WHERE the filter holds.
    SqlCondition remove() const;

    // The first rows in the query's order among those whose field starts with prefix, found
    // through an index on the field: only the first candidates of them are looked at.
    SqlCondition prefixedRows(const QString& field, const QString& prefix, int candidates, int limit) const;
    // SELECT COUNT(*) of those candidates: fewer than asked means prefixedRows saw them all.
    SqlCondition prefixedCandidates(const QString& field, const QString& prefix, int candidates) const;

    // A text field as it compares: PostgreSQL's with COLLATE "C".
    static QString comparable(const QString& column, bool postgres);
    // The text that sorts after every text starting with prefix, bytewise.
    static QString prefixEnd(const QString& prefix);
    // The condition that field starts with prefix: a range, which an index on it serves.
    static SqlCondition startsWith(const QString& column, const QString& prefix, bool postgres);

  private:
    QString column(const QString& field) const;
    void addTest(const FieldTest& test);
    void addRepeated(const QStringList& fields);
    QString orderBy(bool backwards) const;
    SqlCondition selectWhere(const SqlCondition& condition) const;
    SqlCondition segmentFilter(bool nullSegment) const;

    QueryTarget m_target;
    QString m_table; // quoted
    QString m_key;   // qualified
    QString m_sort;  // the sort field as it compares, qualified; empty: the key
    bool m_descending = false;
    QString m_select;
    QString m_selectMarks;
    SqlCondition m_filter;
};

} // namespace dataset
