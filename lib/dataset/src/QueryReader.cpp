/*
 * Reads, counts, edits and deletes the rows of one table over a connection of its own, on SQLite
 * or PostgreSQL. A RowQuery becomes SQL through QuerySql, run() prepares, binds and executes it,
 * and walk() passes the results on to rows(), survey() and count(), with RowFilter applying a
 * query's row test to the rows read. Reads continue from a RowMark, a row's sort value and key,
 * rather than from a position alone. The connection is for one thread, while cancel() is made to
 * be called from another; its flag lasts until resetCancel().
 */
#include "dataset/QueryReader.h"

#include "RowFilter.h"
#include "SqlErrors.h"

#include "dataset/Sql.h"
#include "dataset/SqliteHandle.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace dataset
{

namespace
{

// QSqlDatabase keeps connections by name for the whole process, so each reader needs a name of its
// own; the counter is atomic because readers may be made on several threads.
QString newConnectionName()
{
    static std::atomic<int> serial{0};
    return QString("dataset.query.%1").arg(++serial);
}

constexpr auto readWhat = "Cannot search the table ";

// SQLite asks this every few hundred steps of a statement; non-zero ends it.
int sqliteProgress(void* cancelled)
{
    return static_cast<std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

// Null for a driver whose handle is not a libpq connection, such as SQLite's. The variant holds a
// pointer, so constData points to that pointer.
PGconn* postgresHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// Relies on the column order of the SELECT: the key, the sort value, then the fields from column 2
// on. RowMark takes the sort value first, hence the swap.
QueryRow readRow(QSqlQuery& query, int fields)
{
    QueryRow row;
    row.mark = {query.value(1), query.value(0)};
    row.values.resize(fields);
    for (int i = 0; i < fields; ++i)
        row.values[i] = query.value(i + 2);
    return row;
}

} // namespace

QueryReader::QueryReader(const QString& alias, const QString& tableFileName)
    : m_connectionName(newConnectionName()), m_definition(findAlias(alias)), m_tableFileName(tableFileName),
      m_db(openDatabase(m_definition, tableFileName, m_connectionName, OpenMode::ExistingTable))
{
    // A destructor does not run for an object whose constructor throws, so the connection is
    // closed here.
    try {
        readTarget();
        watchCancel();
    } catch (...) {
        closeConnection(m_db, m_connectionName);
        throw;
    }
}

QueryReader::~QueryReader()
{
    {
        // The canceller is freed under the mutex, as cancel() may be using it on another thread.
        // PQfreeCancel accepts null.
        const std::lock_guard lock(m_cancelMutex);
        PQfreeCancel(static_cast<PGcancel*>(m_pgCancel));
        m_pgCancel = nullptr;
    }
    closeConnection(m_db, m_connectionName);
}

void QueryReader::readTarget()
{
    m_target.table = sqlTableName(m_tableFileName);
    m_target.postgres = isPostgres(m_db);
    QSqlQuery probe = execute(m_db, "SELECT * FROM " + quoteIdentifier(m_target.table) + " WHERE 1 = 0", {},
                              "Cannot read the fields of the table " + m_target.table);
    const QSqlRecord record = probe.record();
    probe.finish();
    m_target.keyColumn = QStringLiteral("rowid");
    // SQLite rows are addressed by rowid; a PostgreSQL table must have a primary key of exactly
    // one column. The key is left out of m_target.fields, so update() refuses to change it.
    if (m_target.postgres) {
        const QSqlIndex key = m_db.primaryIndex(m_target.table);
        if (key.count() != 1)
            fail("The table " + m_target.table + " has no single-column primary key, which identifies each row.");
        m_target.keyColumn = key.fieldName(0);
    }
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i) != m_target.keyColumn)
            m_target.fields << record.fieldName(i);
}

// SQLite looks at the flag while a statement runs; PostgreSQL is asked to stop by a canceller,
// which another thread may use.
void QueryReader::watchCancel()
{
    if (sqlite3* handle = sqliteHandle(m_db)) {
        sqlite3_progress_handler(handle, 1000, sqliteProgress, &m_cancelled);
        return;
    }
    // Also reached after a reconnect, since a canceller belongs to the connection it was made from
    // and the old one would no longer stop anything.
    const std::lock_guard lock(m_cancelMutex);
    PQfreeCancel(static_cast<PGcancel*>(m_pgCancel));
    PGconn* connection = postgresHandle(m_db);
    m_pgCancel = connection ? PQgetCancel(connection) : nullptr;
}

void QueryReader::cancel()
{
    // The flag goes up before the server is asked, so that run() finds it set when the statement
    // fails and reports a cancellation, not an SQL error.
    m_cancelled = true;
    const std::lock_guard lock(m_cancelMutex);
    if (m_pgCancel) {
        char error[256];
        PQcancel(static_cast<PGcancel*>(m_pgCancel), error, sizeof error);
    }
}

void QueryReader::resetCancel()
{
    m_cancelled = false;
}

void QueryReader::failCancelled() const
{
    fail("The search of the table " + m_target.table + " was called off.");
}

void QueryReader::reconnectIfLost()
{
    if (!m_target.postgres)
        return;
    const QString note = dataset::reconnectIfLost(m_db, m_definition, m_tableFileName, m_connectionName, [] {});
    if (note.isEmpty())
        return;
    watchCancel();
    if (m_onReconnected)
        m_onReconnected(note);
}

// Values are bound to the ? marks by position, so their order must be that of the SQL. The flag is
// checked first: once cancelled, no statement starts here until resetCancel(). Forward-only
// results spare the driver from keeping rows already passed.
QSqlQuery QueryReader::run(const SqlCondition& sql, const char* what)
{
    if (m_cancelled)
        failCancelled();
    reconnectIfLost();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql.sql))
        throwSqlError(what + m_target.table, query.lastError(), m_db);
    for (int i = 0; i < sql.values.size(); ++i)
        query.bindValue(i, sql.values[i]);
    if (!query.exec()) {
        if (m_cancelled)
            failCancelled();
        throwSqlError(what + m_target.table, query.lastError(), m_db);
    }
    return query;
}

QVariant QueryReader::scalar(const SqlCondition& sql, const char* what)
{
    QSqlQuery query = run(sql, what);
    if (!query.next()) {
        if (m_cancelled)
            failCancelled();
        throwSqlError(what + m_target.table, query.lastError(), m_db);
    }
    return query.value(0);
}

// Calls each for the rows in order, forwards or backwards, until it returns false or limit rows
// were given. A negative limit means no limit, as left then never reaches 0.
void QueryReader::walk(const QuerySql& sql, const RowFilter& filter, const RowMark* from, bool backwards, int limit,
                       bool marksOnly, const std::function<bool(QSqlQuery&)>& each)
{
    // The segments of the order as they are read: missing sort values and present ones.
    std::vector<bool> segments{false};
    // Nulls are read apart from present values, as a comparison with null selects nothing. With
    // nulls first and reading backwards the two flags are equal, so the present values are read
    // first.
    if (sql.sortsByField())
        segments = sql.nullsFirst() != backwards ? std::vector<bool>{true, false} : std::vector<bool>{false, true};
    const bool anchored = from && !from->key.isNull();
    std::size_t first = 0;
    // An anchor lies in one segment, that of the nulls if its sort value is null. Segments before
    // it are passed over, and one after it is read from its own start.
    if (anchored && sql.sortsByField())
        first = std::size_t(std::find(segments.begin(), segments.end(), from->sortValue.isNull()) - segments.begin());
    int left = limit;
    for (std::size_t i = first; i < segments.size() && left != 0; ++i) {
        if (filter.active()) {
            if (!walkFiltered(sql, filter, i == first && anchored ? from : nullptr, backwards, segments[i], left, each))
                return;
            continue;
        }
        QSqlQuery query =
            run(sql.rows(i == first && anchored ? from : nullptr, backwards, segments[i], left, marksOnly), readWhat);
        while (query.next()) {
            if (left > 0)
                --left;
            if (!each(query))
                return;
        }
        if (m_cancelled)
            failCancelled();
        if (query.lastError().isValid())
            throwSqlError(readWhat + m_target.table, query.lastError(), m_db);
    }
}

// The rows of one segment in chunks, each from the last row of the one before, skipping those the
// filter refuses; false when each asked to stop.
bool QueryReader::walkFiltered(const QuerySql& sql, const RowFilter& filter, const RowMark* from, bool backwards,
                               bool nullSegment, int& left, const std::function<bool(QSqlQuery&)>& each)
{
    constexpr int chunk = 2000;
    std::optional<RowMark> last;
    if (from)
        last = *from;
    int skip = 0; // reading on from a row already read: forwards, it is read again
    for (;;) {
        QSqlQuery query = run(sql.rows(last ? &*last : nullptr, backwards, nullSegment, chunk, false, skip), readWhat);
        int read = 0;
        while (query.next()) {
            ++read;
            // Moved on for refused rows too: the next chunk must follow the last row read, not the
            // last one kept.
            last = RowMark{query.value(1), query.value(0)};
            if (!filter.holds(query))
                continue;
            // left belongs to the caller and counts kept rows only, so it carries over into the
            // next segment.
            if (left > 0)
                --left;
            if (!each(query) || left == 0)
                return false;
        }
        if (m_cancelled)
            failCancelled();
        if (query.lastError().isValid())
            throwSqlError(readWhat + m_target.table, query.lastError(), m_db);
        if (read < chunk)
            return true;
        skip = backwards ? 0 : 1;
    }
}

QVector<QueryRow> QueryReader::rows(const RowQuery& query, const RowMark* from, int offset, int limit, bool backwards)
{
    const QuerySql sql(query, m_target);
    const RowFilter filter(query.rowTest, m_target);
    QVector<QueryRow> rows;
    rows.reserve(limit);
    // The offset is skipped here and not in SQL, since only rows the filter keeps may count
    // towards it.
    int skip = offset;
    const int fields = int(m_target.fields.size());
    walk(sql, filter, from, backwards, offset + limit, false, [&](QSqlQuery& q) {
        if (skip > 0)
            --skip;
        else
            rows.push_back(readRow(q, fields));
        return true;
    });
    // Backward reads collect the rows in reverse; callers get them in the query's order either
    // way. Of rows 0 to 99, offset 30 and limit 20 from the end read 99 down to 50, keep 69 to 50
    // and return 50 to 69.
    if (backwards)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// A page at a time, from the last row of the one before: no engine holds more than a page in
// memory (PostgreSQL's driver would take a whole result at once).
qint64 QueryReader::forEach(const RowQuery& query, const std::function<bool(const QueryRow&)>& each)
{
    constexpr int page = 2000;
    qint64 given = 0;
    QVector<QueryRow> rows = this->rows(query, nullptr, 0, page);
    while (!rows.isEmpty()) {
        for (const QueryRow& row : std::as_const(rows)) {
            ++given;
            if (!each(row))
                return given;
        }
        if (rows.size() < page)
            break;
        const RowMark last = rows.back().mark;
        // The last row is read again and skipped by the offset of 1. So the callback must not
        // delete it: an unread row would take its place and be skipped.
        rows = this->rows(query, &last, 1, page);
    }
    return given;
}

// Counts the matches and marks the rows at positions 0, step, 2 * step and so on, so that later
// reads can start near a given position.
QuerySurvey QueryReader::survey(const RowQuery& query, int step)
{
    const QuerySql sql(query, m_target);
    const QString what = "Cannot count the rows of the table " + m_target.table;
    // On SQLite one snapshot for the counts and the marks of every segment. PostgreSQL's
    // statements see the table as it stands each: a survey called off in a transaction would
    // leave its prepared statements on the server, which cannot free them until it ends, and
    // any commit there reads the matches again anyway (the data version changes).
    const bool transaction = !m_target.postgres;
    if (transaction && !m_db.transaction())
        throwSqlError(what, m_db.lastError(), m_db);
    try {
        QuerySurvey survey;
        if (const RowFilter filter(query.rowTest, m_target); filter.active()) {
            walk(sql, filter, nullptr, false, -1, false, [&](QSqlQuery& q) {
                if (survey.count++ % step == 0)
                    survey.marks.push_back({q.value(1), q.value(0)});
                return true;
            });
            if (transaction)
                m_db.commit();
            return survey;
        }
        const std::vector<bool> segments = !sql.sortsByField() ? std::vector<bool>{false}
                                           : sql.nullsFirst()  ? std::vector<bool>{true, false}
                                                               : std::vector<bool>{false, true};
        // Each mark a step after the one before, skipped over by the engine within an index
        // range: nothing is held but the marks.
        for (const bool nullSegment : segments) {
            const qint64 rows = scalar(sql.count(nullSegment), "Cannot count the rows of the table ").toLongLong();
            const qint64 base = survey.count;
            survey.count += rows;
            std::optional<RowMark> mark;
            // Starts at the first multiple of step at or after base. With step 1000 and a first
            // segment of 1500 rows, the second segment's first mark is at 2000, 500 rows into it;
            // from there each mark is found step rows after the last.
            for (qint64 position = (base + step - 1) / step * step; position < survey.count; position += step) {
                QSqlQuery next = run(
                    sql.rows(mark ? &*mark : nullptr, false, nullSegment, 1, true, mark ? step : int(position - base)),
                    readWhat);
                if (!next.next()) {
                    if (m_cancelled)
                        failCancelled();
                    throwSqlError(what, next.lastError(), m_db);
                }
                mark = RowMark{next.value(1), next.value(0)};
                survey.marks.push_back(*mark);
            }
        }
        if (transaction)
            m_db.commit();
        return survey;
    } catch (...) {
        if (transaction)
            m_db.rollback();
        throw;
    }
}

qint64 QueryReader::count(const RowQuery& query)
{
    // The row test is applied outside SQL, so every row the conditions match has to be read.
    if (const RowFilter filter(query.rowTest, m_target); filter.active()) {
        qint64 matches = 0;
        walk(QuerySql(query, m_target), filter, nullptr, false, -1, false, [&](QSqlQuery&) {
            ++matches;
            return true;
        });
        return matches;
    }
    return scalar(QuerySql(query, m_target).count(), "Cannot count the rows of the table ").toLongLong();
}

// False, with rows untouched, when more than candidates rows start with the prefix. Asking for
// candidates + 1 is enough to tell.
bool QueryReader::prefixedRows(const RowQuery& query, const QString& field, const QString& prefix, int candidates,
                               int limit, QVector<QueryRow>& rows)
{
    const QuerySql sql(query, m_target);
    const RowFilter filter(query.rowTest, m_target);
    if (scalar(sql.prefixedCandidates(field, prefix, candidates + 1), readWhat).toInt() > candidates)
        return false;
    // With a row test all candidates are fetched, as the first ones may be refused; the loop stops
    // once limit rows are kept.
    QSqlQuery q =
        run(sql.prefixedRows(field, prefix, candidates + 1, filter.active() ? candidates + 1 : limit), readWhat);
    const int fields = int(m_target.fields.size());
    rows.clear();
    while (rows.size() < limit && q.next())
        if (!filter.active() || filter.holds(q))
            rows.push_back(readRow(q, fields));
    if (q.lastError().isValid())
        throwSqlError(readWhat + m_target.table, q.lastError(), m_db);
    return true;
}

QStringList QueryReader::distinctValues(const QString& field, int limit)
{
    // The name goes into the SQL text, so only a field read from the table itself is accepted.
    if (!m_target.fields.contains(field))
        fail("The table " + m_target.table + " has no field \"" + field + "\".");
    const QString column = QuerySql::comparable(quoteIdentifier(field), m_target.postgres);
    QSqlQuery query = run({QString("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY %1 LIMIT ?")
                               .arg(column, quoteIdentifier(m_target.table)),
                           {limit}},
                          readWhat);
    QStringList values;
    while (query.next())
        values << query.value(0).toString();
    if (query.lastError().isValid())
        throwSqlError(readWhat + m_target.table, query.lastError(), m_db);
    return values;
}

// Only good for comparing with an earlier answer. SQLite's number changes when another connection
// commits, not for this one's own writes. PostgreSQL's snapshot moves with transactions anywhere
// on the server, so a difference there does not prove that this table changed.
QVariant QueryReader::dataVersion()
{
    return scalar({m_target.postgres ? QStringLiteral("SELECT pg_current_snapshot()::text")
                                     : QStringLiteral("PRAGMA data_version"),
                   {}},
                  "Cannot tell whether another program changed the table ");
}

QString QueryReader::keyColumn() const
{
    return m_target.keyColumn == QLatin1String("rowid") ? m_target.keyColumn : quoteIdentifier(m_target.keyColumn);
}

// fields and values must match in number and order, and fields must not be empty, or the SET
// clause would be. The key is bound last because its ? stands in the WHERE. Returns 0 when no row
// has the key.
int QueryReader::update(const QVariant& key, const QStringList& fields, const QVariantList& values)
{
    QStringList assignments;
    for (const QString& field : fields) {
        if (!m_target.fields.contains(field))
            fail("The table " + m_target.table + " has no field \"" + field + "\".");
        assignments << quoteIdentifier(field) + " = ?";
    }
    QSqlQuery query = run({"UPDATE " + quoteIdentifier(m_target.table) + " SET " + assignments.join(", ") + " WHERE " +
                               keyColumn() + " = ?",
                           values + QVariantList{key}},
                          "Cannot save the row of the table ");
    return query.numRowsAffected();
}

qint64 QueryReader::removeMatching(const RowQuery& query)
{
    // The keys are gathered before anything is deleted, because forEach goes on from the last row
    // it read.
    if (query.rowTest) {
        QVector<QVariant> keys;
        forEach(query, [&](const QueryRow& row) {
            keys << row.mark.key;
            return true;
        });
        return remove(keys);
    }
    const QString what = "Cannot delete the rows from the table " + m_target.table;
    // Before the transaction begins, since a new connection would know nothing of it.
    reconnectIfLost();
    if (!m_db.transaction())
        throwSqlError(what, m_db.lastError(), m_db);
    try {
        QSqlQuery removal = run(QuerySql(query, m_target).remove(), "Cannot delete the rows from the table ");
        const qint64 removed = removal.numRowsAffected();
        removal.finish();
        if (!m_db.commit())
            throwSqlError(what, m_db.lastError(), m_db);
        return removed;
    } catch (...) {
        m_db.rollback();
        throw;
    }
}

// Guesses the number of matches from the ends of the key, the planner's count and a sample. When
// the table is put at no more than 4096 rows, the matches are counted instead.
qint64 QueryReader::estimate(const RowQuery& query)
{
    const QString table = quoteIdentifier(m_target.table);
    const QString key = keyColumn();
    const QString ends = QString("SELECT (SELECT %1 FROM %2 ORDER BY %1 LIMIT 1), (SELECT %1 FROM %2 ORDER BY %1 DESC "
                                 "LIMIT 1)")
                             .arg(key, table);
    // PostgreSQL's planner count, as the last VACUUM or ANALYZE left it; its keys need not be numbers.
    const QString sql =
        m_target.postgres ? ends + ", (SELECT reltuples FROM pg_class WHERE oid = to_regclass(CAST(? AS text)))" : ends;
    QSqlQuery q = run({sql, m_target.postgres ? QVariantList{table} : QVariantList{}}, readWhat);
    if (!q.next() || q.value(0).isNull())
        return 0;
    const double reltuples = m_target.postgres ? q.value(2).toDouble() : 0;
    bool numeric = false;
    const qint64 span = q.value(1).toLongLong(&numeric) - q.value(0).toLongLong() + 1;
    // The planner's count is below 1 while the table has no statistics. The span of whole-number
    // keys then stands in: keys 5 to 1004 give 1000, which is too many if there are gaps.
    const qint64 total = reltuples >= 1 ? qint64(reltuples) : numeric ? span : 0;
    q.finish();
    if (!query.filters() || total <= 0)
        return std::max<qint64>(total, 1);
    constexpr int sample = 4096;
    if (total <= sample)
        return count(query);
    if (const RowFilter filter(query.rowTest, m_target); filter.active()) {
        // The share of the first rows the SQL conditions match that the row test keeps.
        RowQuery conditions = query;
        conditions.rowTest = {};
        int read = 0, kept = 0;
        walk(QuerySql(conditions, m_target), {}, nullptr, false, sample, false, [&](QSqlQuery& q) {
            ++read;
            kept += filter.holds(q) ? 1 : 0;
            return true;
        });
        // If the conditions alone are put at 50,000 rows and the test keeps 1024 of 4096, the
        // guess is 12,500. The inner call has no row test, so it does not come back here.
        return read == 0 ? 1 : std::max<qint64>(1, estimate(conditions) * kept / read);
    }
    const QuerySql filtered(query, m_target);
    SqlCondition sampled = filtered.count();
    // Restricts the count to the 4096 lowest keys, to be scaled up below: 100 matches there in a
    // table of 1,000,000 give 24,414. The text is appended, so the SQL of count() must end with
    // its conditions.
    sampled.sql += QString(filtered.filter().sql.isEmpty() ? " WHERE " : " AND ") + table + "." + key +
                   QString(" <= (SELECT %1 FROM %2 ORDER BY %1 LIMIT 1 OFFSET %3)").arg(key, table).arg(sample - 1);
    const qint64 matched = scalar(sampled, readWhat).toLongLong();
    return std::max<qint64>(1, matched * total / sample);
}

int QueryReader::remove(const QVector<QVariant>& keys)
{
    const QString what = "Cannot delete the rows from the table " + m_target.table;
    reconnectIfLost();
    if (!m_db.transaction())
        throwSqlError(what, m_db.lastError(), m_db);
    // Engines limit the bound values of one statement, so 1200 keys go in as 500, 500 and 200. The
    // chunks share one transaction: an error in a later one also undoes the deletions before it.
    constexpr int chunk = 500;
    int removed = 0;
    try {
        for (qsizetype start = 0; start < keys.size(); start += chunk) {
            const qsizetype n = std::min<qsizetype>(chunk, keys.size() - start);
            const QVariantList bound(keys.begin() + start, keys.begin() + start + n);
            QSqlQuery query = execute(m_db,
                                      "DELETE FROM " + quoteIdentifier(m_target.table) + " WHERE " + keyColumn() +
                                          " IN (" + QStringList(n, QStringLiteral("?")).join(", ") + ")",
                                      bound, what);
            removed += query.numRowsAffected();
        }
        if (!m_db.commit())
            throwSqlError(what, m_db.lastError(), m_db);
    } catch (...) {
        m_db.rollback();
        throw;
    }
    return removed;
}

// Asks for the plan without running the statement. The text is in the first column on PostgreSQL
// and in the fourth on SQLite.
QString QueryReader::plan(const SqlCondition& sql)
{
    QSqlQuery query =
        run({(m_target.postgres ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql.sql,
             sql.values},
            readWhat);
    QStringList lines;
    while (query.next())
        lines << query.value(m_target.postgres ? 0 : 3).toString();
    return lines.join('\n');
}

} // namespace dataset
