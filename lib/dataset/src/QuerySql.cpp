/*
 * Builds SQL text with ? marks and the values to bind to them, and runs none of it. The
 * constructor resolves the query's field names against the target table and stores the select
 * heads, the sort expression and the filter. The const methods combine these parts into statements
 * that page, count or delete rows. All of them keep the values in the order of the marks, as the
 * two are matched by position alone.
 */
#include "dataset/QuerySql.h"

#include "SqlErrors.h"

#include "dataset/Sql.h"

namespace dataset
{

// Joins with AND and appends the values in step with the text: "a = ?" and then "b < ?" give "a =
// ? AND b < ?" with two values. A condition that contains OR must come in brackets, and an empty
// one would leave a dangling AND.
void SqlCondition::add(const QString& condition, const QVariantList& bound)
{
    sql += (sql.isEmpty() ? QString() : QStringLiteral(" AND ")) + condition;
    values += bound;
}

// The "C" collation compares bytes on PostgreSQL, which the range made with prefixEnd() relies on.
// Sorting and comparing must both use this expression, or a page would start at a place that
// differs from its ORDER BY.
QString QuerySql::comparable(const QString& column, bool postgres)
{
    return postgres ? column + QStringLiteral(" COLLATE \"C\"") : column;
}

// UTF-8 orders texts as their code points do, so the texts that start with prefix are those
// from prefix up to prefix with its last code point one higher.
QString QuerySql::prefixEnd(const QString& prefix)
{
    // Whole code points, not UTF-16 units, so that raising the last one cannot split a surrogate
    // pair.
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty()) {
        uint last = points.takeLast();
        // "ab" ends at "ac". A last U+10FFFF cannot be raised, so it is dropped and the one before
        // it is raised: "a" followed by U+10FFFF ends at "b".
        if (last < 0x10FFFF) {
            ++last;
            // Surrogates are not characters of their own, so U+D7FF is followed by U+E000.
            if (last == 0xD800)
                last = 0xE000;
            points.append(last);
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
        }
    }
    // Nothing could be raised, so there is no upper bound and startsWith() leaves that half out.
    return {};
}

// Prefix "ab" becomes column >= 'ab' AND column < 'ac'. An empty prefix gives an empty condition,
// which also lets NULLs through, so callers check for empty SQL before they use it.
SqlCondition QuerySql::startsWith(const QString& column, const QString& prefix, bool postgres)
{
    SqlCondition condition;
    if (prefix.isEmpty())
        return condition;
    const QString compared = comparable(column, postgres);
    condition.add(compared + QStringLiteral(" >= ?"), {prefix});
    const QString end = prefixEnd(prefix);
    if (!end.isEmpty())
        condition.add(compared + QStringLiteral(" < ?"), {end});
    return condition;
}

QuerySql::QuerySql(const RowQuery& query, const QueryTarget& target)
    : m_target(target), m_table(quoteIdentifier(target.table)), m_descending(query.descending)
{
    // SQLite's implicit rowid goes in bare; a named key column is quoted.
    const QString keyColumn =
        target.keyColumn == QLatin1String("rowid") ? target.keyColumn : quoteIdentifier(target.keyColumn);
    // Qualified with the table, so that it still means the outer row inside the subquery of
    // addRepeated().
    m_key = m_table + '.' + keyColumn;
    if (!query.sortField.isEmpty())
        m_sort = comparable(column(query.sortField), target.postgres);
    // Key and sort value come first in both heads, and NULL keeps the second place when nothing is
    // sorted, so the fields start at the third column either way.
    QStringList columns{m_key, m_sort.isEmpty() ? QStringLiteral("NULL") : m_sort};
    // Must be built before the loop below adds the fields to the same list.
    m_selectMarks = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_table;
    for (const QString& field : target.fields)
        columns << column(field);
    m_select = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_table;
    for (const FieldTest& test : query.tests)
        addTest(test);
    if (!query.repeatedFields.isEmpty())
        addRepeated(query.repeatedFields);
    // Both ends of the key range are included.
    if (query.keys)
        m_filter.add(m_key + QStringLiteral(" BETWEEN ? AND ?"), {query.keys->first, query.keys->last});
}

// Names cannot be bound to a ? mark and become part of the SQL text, so a field the target does
// not list ends in fail() here.
QString QuerySql::column(const QString& field) const
{
    if (!m_target.fields.contains(field))
        fail(QStringLiteral("The table %1 has no field \"%2\"; its fields are \"%3\".")
                 .arg(m_target.table, field, m_target.fields.join(QStringLiteral("\", \""))));
    return m_table + '.' + quoteIdentifier(field);
}

void QuerySql::addTest(const FieldTest& test)
{
    const QString field = column(test.field);
    const QString compared = comparable(field, m_target.postgres);
    using enum FieldTest::Kind;
    switch (test.kind) {
    case Contains:
        // A search for a text, not a pattern: no character of it is a wildcard, and letter
        // case counts on both engines (SQLite's LIKE would fold it).
        if (!test.text.isEmpty())
            m_filter.add((m_target.postgres ? QStringLiteral("strpos(%1, ?) > 0") : QStringLiteral("instr(%1, ?) > 0"))
                             .arg(field),
                         {test.text});
        break;
    case StartsWith: {
        // Takes the plain field, since startsWith() adds the collation itself.
        const SqlCondition range = startsWith(field, test.text, m_target.postgres);
        if (!range.sql.isEmpty())
            m_filter.add(range.sql, range.values);
        break;
    }
    case Equals:
        m_filter.add(compared + QStringLiteral(" = ?"), {test.text});
        break;
    case NotEquals:
        // A NULL compared with <> is not true, so rows without a value are left out here, as they
        // are by the comparisons below.
        m_filter.add(compared + QStringLiteral(" <> ?"), {test.text});
        break;
    case Below:
        m_filter.add(compared + QStringLiteral(" < ?"), {test.text});
        break;
    case AtMost:
        m_filter.add(compared + QStringLiteral(" <= ?"), {test.text});
        break;
    case Above:
        m_filter.add(compared + QStringLiteral(" > ?"), {test.text});
        break;
    case AtLeast:
        m_filter.add(compared + QStringLiteral(" >= ?"), {test.text});
        break;
    }
}

// Another row with the same values: found through an index that starts with these fields.
void QuerySql::addRepeated(const QStringList& fields)
{
    // The table is joined to itself under this alias, so that the columns of the two rows can be
    // told apart.
    const QString other = QStringLiteral("\"repeated\"");
    QStringList same;
    for (const QString& field : fields) {
        const QString mine = column(field);
        const QString theirs = other + '.' + quoteIdentifier(field);
        // Two NULLs count as the same value: SQLite's IS does that, and PostgreSQL gets it spelled
        // out, in brackets because of the OR.
        same << (m_target.postgres ? QStringLiteral("(%1 = %2 OR (%1 IS NULL AND %2 IS NULL))").arg(theirs, mine)
                                   : QStringLiteral("%1 IS %2").arg(theirs, mine));
    }
    // Cuts the table name and the dot off again: with the table "t", quotes included, "t".rowid
    // gives rowid.
    const QString keyColumn = m_key.mid(m_table.size() + 1);
    // Without this each row would find itself and count as repeated.
    same << other + '.' + keyColumn + QStringLiteral(" <> ") + m_key;
    m_filter.add(QStringLiteral("EXISTS (SELECT 1 FROM %1 AS %2 WHERE %3)")
                     .arg(m_table, other, same.join(QStringLiteral(" AND "))),
                 {});
}

// Descending when exactly one of m_descending and backwards is set. The key breaks ties between
// equal sort values, and it runs in the same direction because rows() compares both as one tuple.
QString QuerySql::orderBy(bool backwards) const
{
    const QString direction = m_descending != backwards ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    return QStringLiteral(" ORDER BY ") + (m_sort.isEmpty() ? QString() : m_sort + direction + QStringLiteral(", ")) +
           m_key + direction;
}

SqlCondition QuerySql::selectWhere(const SqlCondition& condition) const
{
    return {m_select + (condition.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition.sql),
            condition.values};
}

// A sorted query is read as two segments, rows with a sort value and rows where it is NULL,
// because a tuple comparison with NULL is never true. Without a sort field the flag changes
// nothing.
SqlCondition QuerySql::segmentFilter(bool nullSegment) const
{
    SqlCondition where = m_filter;
    if (!m_sort.isEmpty())
        where.add(m_sort + (nullSegment ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL")), {});
    return where;
}

SqlCondition QuerySql::rows(const RowMark* from, bool backwards, bool nullSegment, int limit, bool marksOnly,
                            int offset) const
{
    SqlCondition where = segmentFilter(nullSegment);
    // No mark, or one with a null key, starts at the segment's end. Forwards the marked row is
    // included and backwards it is not, so ascending from key 10 gives key >= 10 one way and key <
    // 10 the other, without overlap.
    if (from && !from->key.isNull()) {
        // Later in the order: a greater tuple ascending, a smaller one descending.
        const bool greater = m_descending == backwards;
        const QString op = greater ? (backwards ? QStringLiteral(" > ?") : QStringLiteral(" >= ?"))
                                   : (backwards ? QStringLiteral(" < ?") : QStringLiteral(" <= ?"));
        // In the NULL segment the sort values are all alike, so the key alone decides.
        if (m_sort.isEmpty() || nullSegment)
            where.add(m_key + op, {from->key});
        else
            where.add('(' + m_sort + QStringLiteral(", ") + m_key + ')' + op.left(op.size() - 1) +
                          QStringLiteral("(?, ?)"),
                      {from->sortValue, from->key});
    }
    SqlCondition sql = selectWhere(where);
    // Works because selectWhere() starts with m_select; neither head has a ? mark, so the values
    // stay as they are.
    if (marksOnly)
        sql.sql.replace(0, m_select.size(), m_selectMarks);
    sql.sql += orderBy(backwards);
    // A negative limit means none. Limit and offset are bound last, in this order.
    if (limit >= 0) {
        sql.sql += QStringLiteral(" LIMIT ?");
        sql.values << limit;
    }
    if (offset > 0) {
        sql.sql += QStringLiteral(" OFFSET ?");
        sql.values << offset;
    }
    return sql;
}

SqlCondition QuerySql::count() const
{
    return {QStringLiteral("SELECT COUNT(*) FROM ") + m_table +
                (m_filter.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_filter.sql),
            m_filter.values};
}

// Uses the whole filter, NULL segment included; an empty filter deletes all rows of the table.
SqlCondition QuerySql::remove() const
{
    return {QStringLiteral("DELETE FROM ") + m_table +
                (m_filter.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_filter.sql),
            m_filter.values};
}

SqlCondition QuerySql::count(bool nullSegment) const
{
    const SqlCondition where = segmentFilter(nullSegment);
    return {QStringLiteral("SELECT COUNT(*) FROM ") + m_table +
                (where.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.sql),
            where.values};
}

// The inner LIMIT stops the count early, so a result equal to candidates means at least that many.
// The query's own filter plays no part.
SqlCondition QuerySql::prefixedCandidates(const QString& field, const QString& prefix, int candidates) const
{
    const SqlCondition range = startsWith(column(field), prefix, m_target.postgres);
    return {QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT ?) AS candidates")
                .arg(m_table, range.sql.isEmpty() ? QStringLiteral("1 = 1") : range.sql),
            range.values + QVariantList{candidates}};
}

// Takes up to candidates rows with the prefix and applies the filter to those alone, so matching
// rows beyond them are not found. The inner select has no order: which rows it takes is settled
// only when fewer than candidates exist.
SqlCondition QuerySql::prefixedRows(const QString& field, const QString& prefix, int candidates, int limit) const
{
    const SqlCondition range = startsWith(column(field), prefix, m_target.postgres);
    SqlCondition where;
    where.add(m_key + QStringLiteral(" IN (SELECT %1 FROM %2 WHERE %3 LIMIT ?)")
                          .arg(m_key, m_table, range.sql.isEmpty() ? QStringLiteral("1 = 1") : range.sql),
              range.values + QVariantList{candidates});
    if (!m_filter.sql.isEmpty())
        where.add('(' + m_filter.sql + ')', m_filter.values);
    SqlCondition sql = selectWhere(where);
    sql.sql += orderBy(false) + QStringLiteral(" LIMIT ?");
    sql.values << limit;
    return sql;
}

} // namespace dataset
