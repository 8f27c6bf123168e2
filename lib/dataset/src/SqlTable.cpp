/*
 * Opens one table on a connection of its own and reads, counts and changes its rows, which it
 * addresses by primary key on PostgreSQL and by rowid on SQLite. Construction opens the connection
 * and derives the SQL texts that later calls reuse. Reads and writes mostly pass through run(),
 * which restores a lost connection and keeps statements prepared; callers take what they need and
 * then finish the query. Inserts and updates first choose whether their commit waits for the disk,
 * and syncToDisk() makes up for waits that were skipped. The row survey runs one-off statements in
 * a single transaction instead.
 */
#include "SqlTable.h"

#include "SqlErrors.h"
#include "dataset/BoundStatement.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"
#include "dataset/SqliteHandle.h"
#include "files/DiskSync.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace dataset
{

namespace
{

// Ends in a space because the table name is appended to it; the other texts passed as what to
// run() and scalar() do the same.
constexpr auto readWhat = "Cannot read the table ";

QString newConnectionName()
{
    // Qt finds connections by name, so two tables must not share one. The counter is atomic so
    // that tables built at the same time on different threads still get different names.
    static std::atomic<int> serial{0};
    return QString("dataset.table.%1").arg(++serial);
}

} // namespace

// m_db is opened from m_definition and m_connectionName, and m_postgres and m_sqlite are read from
// m_db, so the class must declare these members in that order.
SqlTable::SqlTable(const QString& alias, const QString& tableFileName)
    : m_connectionName(newConnectionName()), m_definition(findAlias(alias)), m_tableFileName(tableFileName),
      m_db(openDatabase(m_definition, tableFileName, m_connectionName, OpenMode::ExistingTable)),
      m_name(sqlTableName(tableFileName)), m_postgres(isPostgres(m_db)), m_sqlite(sqliteHandle(m_db) != nullptr)
{
    try {
        readFields();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the connection has to be closed
        // here.
        release();
        throw;
    }
}

SqlTable::~SqlTable()
{
    release();
}

void SqlTable::release()
{
    // Prepared statements hold on to the connection, so both caches are emptied before it is
    // closed.
    m_sqliteInserts.clear();
    m_statements.clear();
    closeConnection(m_db, m_connectionName);
}

void SqlTable::readFields()
{
    m_quotedName = quoteIdentifier(m_name);
    // The condition is never true: no row is read, yet the result still describes the table's
    // columns.
    QSqlQuery probe = execute(m_db, "SELECT * FROM " + m_quotedName + " WHERE 1 = 0", {},
                              "Cannot read the fields of the table " + m_name);
    const QSqlRecord record = probe.record();
    probe.finish();
    if (m_postgres) {
        const QSqlIndex key = m_db.primaryIndex(m_name);
        if (key.count() != 1)
            fail("The table " + m_name + " has no single-column primary key, which identifies each row.");
        m_keyColumn = key.fieldName(0);
        const int type = record.field(m_keyColumn).metaType().id();
        // An integer key lets extent() estimate the row count from the distance between the first
        // and last key.
        m_integerKey = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Short;
    } else {
        // LIMIT 0 reads nothing, but preparing the statement fails on a table created WITHOUT
        // ROWID, so such a table is refused on opening and not at the first read.
        execute(m_db, "SELECT rowid FROM " + m_quotedName + " LIMIT 0", {},
                "The table " + m_name + " has no rowid to identify each row");
    }
    // The PostgreSQL key column is left out of the fields, so inserts and updates never assign it.
    // On SQLite m_keyColumn is not set and all columns stay.
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i) != m_keyColumn)
            m_fields << record.fieldName(i);

    m_key = m_postgres ? quoteIdentifier(m_keyColumn) : QString("rowid");
    // The key is column 0 and field i is column i + 1; readRows() relies on this order.
    QStringList columns{m_key};
    for (const QString& field : m_fields)
        columns << quoteIdentifier(field);
    m_selectFrom = "SELECT " + columns.join(", ") + " FROM " + m_quotedName;
    m_selectKeysFrom = "SELECT " + m_key + " FROM " + m_quotedName;
    m_deleteSql = "DELETE FROM " + m_quotedName + " WHERE " + m_key + " = ?";
    buildSurveySql();
}

void SqlTable::buildSurveySql()
{
    const QString keys = "SELECT " + m_key + " FROM " + m_quotedName;
    // OFFSET surveyStep - 1 lands on the surveyStep-th key after the previous mark. With a step of
    // 4 and keys 1 to 10, the marks are 1, 5 and 9.
    const QString nextMark = QString(" ORDER BY %1 LIMIT 1 OFFSET %2").arg(m_key).arg(surveyStep - 1);
    m_surveySql.postgres = m_postgres;
    m_surveySql.firstKey = keys + " ORDER BY " + m_key + " LIMIT 1";
    // One statement walks the key index from mark to mark, never handing the rows between over.
    m_surveySql.marksAfter = QString("WITH RECURSIVE marks(n, k) AS (SELECT 1, (%1 WHERE %2 > ?%3) UNION ALL "
                                     "SELECT n + 1, (%1 WHERE %2 > marks.k%3) FROM marks "
                                     "WHERE marks.k IS NOT NULL AND marks.n < %4) "
                                     "SELECT k FROM marks WHERE k IS NOT NULL")
                                 .arg(keys, m_key, nextMark)
                                 .arg(surveyChunk);
    m_surveySql.countFrom = "SELECT COUNT(*) FROM " + m_quotedName + " WHERE " + m_key + " >= ?";
}

// Before a statement goes out, so that none is sent on a connection known to be gone: a row
// posted once is never posted again, and none is lost to a connection that failed meanwhile.
void SqlTable::reconnectIfLost() const
{
    if (!m_postgres)
        return;
    // Cached statements belong to the connection that was lost, so the callback drops them, and
    // run() prepares them anew.
    const QString note = dataset::reconnectIfLost(m_db, m_definition, m_tableFileName, m_connectionName,
                                                  [this] { m_statements.clear(); });
    if (!note.isEmpty() && m_onReconnected)
        m_onReconnected(note);
}

// Returns the cached query itself, so a later call with the same SQL reuses the same object.
// Callers must read their result and finish it before running anything else; an unfinished SELECT
// would also keep SQLite's read lock.
QSqlQuery& SqlTable::run(const QString& sql, const QVariantList& values, const char* what) const
{
    // Must come before the lookup, since reconnecting can empty m_statements.
    reconnectIfLost();
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throwSqlError(what + m_name, query.lastError(), m_db);
        it = m_statements.insert(sql, query);
    }
    QSqlQuery& query = *it;
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec()) {
        // finish() can clear the query's error, so it is copied first.
        const QSqlError error = query.lastError();
        query.finish();
        throwSqlError(what + m_name, error, m_db);
    }
    return query;
}

// The where text may hold key conditions with their marks in the order of values. The offset
// counts from the end the sort starts at, so with descending it skips the highest keys.
QVector<Row> SqlTable::readRows(const QString& where, const QVariantList& values, bool descending, int offset,
                                int limit, bool keysOnly) const
{
    const QString sql = (keysOnly ? m_selectKeysFrom : m_selectFrom) +
                        (where.isEmpty() ? QString() : " WHERE " + where) + " ORDER BY " + m_key +
                        (descending ? " DESC" : " ASC") + " LIMIT ? OFFSET ?";
    // The marks of LIMIT and OFFSET come last in the SQL, so their values are bound last.
    QVariantList bound = values;
    bound << limit << offset;
    QSqlQuery& query = run(sql, bound, readWhat);
    QVector<Row> rows;
    rows.reserve(limit);
    const int columns = keysOnly ? 0 : static_cast<int>(m_fields.size());
    while (query.next()) {
        Row row;
        row.key = query.value(0);
        row.values.resize(columns);
        for (int i = 0; i < columns; ++i)
            row.values[i] = query.value(i + 1);
        rows.push_back(std::move(row));
    }
    // next() returns false both at the end and on a failure; only the error tells a complete
    // result from one cut short.
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid())
        throwSqlError(readWhat + m_name, error, m_db);
    return rows;
}

// A null bound leaves that side open, and the upper bound is always excluded. Rows come back in
// ascending order either way: for keys 1 to 10, fromUpperEnd with offset 2 and limit 3 reads 8, 7,
// 6 and returns 6, 7, 8.
QVector<Row> SqlTable::rowsIn(const KeyRange& range, bool fromUpperEnd, int offset, int limit, bool keysOnly) const
{
    QStringList conditions;
    QVariantList bound;
    if (!range.lower.isNull()) {
        conditions << m_key + (range.lowerIncluded ? " >= ?" : " > ?");
        bound << range.lower;
    }
    if (!range.upper.isNull()) {
        conditions << m_key + " < ?";
        bound << range.upper;
    }
    QVector<Row> rows = readRows(conditions.join(" AND "), bound, fromUpperEnd, offset, limit, keysOnly);
    if (fromUpperEnd)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

std::optional<Row> SqlTable::rowByKey(const QVariant& key) const
{
    QVector<Row> rows = readRows(m_key + " = ?", {key}, false, 0, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

// A NULL in the row is returned as a null value, while a result without any row is an error.
QVariant SqlTable::scalar(const QString& sql, const QVariantList& values, const char* what) const
{
    QSqlQuery& query = run(sql, values, what);
    const bool found = query.next();
    const QVariant value = found ? query.value(0) : QVariant();
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid())
        throwSqlError(what + m_name, error, m_db);
    if (!found)
        fail(what + m_name + ": the database returned no row.");
    return value;
}

// Gives the zero-based position of the key in key order. The key need not exist: among 10, 20 and
// 30, both 25 and 30 give 2.
int SqlTable::countBefore(const QVariant& key) const
{
    return scalar("SELECT COUNT(*) FROM " + m_quotedName + " WHERE " + m_key + " < ?", {key},
                  "Cannot find the current row of the table ")
        .toInt();
}

// Counts from included and to excluded: among 10, 20 and 30, from 10 to 30 gives 2.
int SqlTable::countBetween(const QVariant& from, const QVariant& to) const
{
    return scalar("SELECT COUNT(*) FROM " + m_quotedName + " WHERE " + m_key + " >= ? AND " + m_key + " < ?",
                  {from, to}, "Cannot find the current row of the table ")
        .toInt();
}

// Values are fit only for comparing with an earlier one from the same connection. SQLite's number
// moves when another connection commits, not for this one's own writes. PostgreSQL's snapshot
// covers the whole server, so it also moves for own writes and for other tables: a difference
// means the table may have changed.
QVariant SqlTable::dataVersion() const
{
    static const QString sqlite("PRAGMA data_version");
    static const QString postgres("SELECT pg_current_snapshot()::text");
    return scalar(m_postgres ? postgres : sqlite, {}, "Cannot tell whether another program changed the table ");
}

TableExtent SqlTable::extent() const
{
    const QString ends = QString("SELECT (SELECT %1 FROM %2 ORDER BY %1 LIMIT 1), (SELECT %1 FROM %2 ORDER BY %1 DESC "
                                 "LIMIT 1)")
                             .arg(m_key, m_quotedName);
    // The planner's own row count, as the last VACUUM or ANALYZE left it (-1 or 0 before either ran).
    const QString sql =
        m_postgres ? ends + ", (SELECT reltuples FROM pg_class WHERE oid = to_regclass(CAST(? AS text)))" : ends;
    // to_regclass reads its argument as an SQL identifier and folds unquoted names to lower case,
    // hence the quoted name.
    QSqlQuery& query = run(sql, m_postgres ? QVariantList{m_quotedName} : QVariantList{}, readWhat);
    TableExtent extent;
    if (query.next()) {
        extent.firstKey = query.value(0);
        extent.lastKey = query.value(1);
        const double reltuples = m_postgres ? query.value(2).toDouble() : 0;
        // An empty table still returns one row, with NULL keys; the guess then keeps its initial
        // value.
        if (!extent.firstKey.isNull()) {
            const qint64 span =
                m_integerKey ? extent.lastKey.toLongLong() - extent.firstKey.toLongLong() + 1 : qint64(reltuples);
            // Unique integer keys cannot outnumber their span, so it caps the planner's count.
            // With keys 5 to 104 the span is 100: a planner count of 80 gives 80, 500 gives 100,
            // and -1 falls back to the span, 100.
            extent.rowsGuess = reltuples >= 1
                                   ? std::clamp(qint64(reltuples + 0.5), qint64(1), std::max<qint64>(span, 1))
                                   : std::max<qint64>(span, 1);
        }
    }
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid())
        throwSqlError(readWhat + m_name, error, m_db);
    return extent;
}

TableSurvey SqlTable::survey(const std::atomic<bool>* cancelled) const
{
    // runSurvey() does not go through run(), so the connection is checked here.
    reconnectIfLost();
    return runSurvey(m_db, m_surveySql, m_name, cancelled);
}

namespace
{

// The first column of every row the statement returns.
QVector<QVariant> column(const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& what)
{
    QSqlQuery query = execute(db, sql, values, what);
    QVector<QVariant> result;
    while (query.next())
        result.push_back(query.value(0));
    if (query.lastError().isValid())
        throwSqlError(what, query.lastError(), db);
    return result;
}

} // namespace

TableSurvey runSurvey(const QSqlDatabase& db, const TableSurveySql& sql, const QString& tableName,
                      const std::atomic<bool>* cancelled)
{
    const QString what = "Cannot count the rows of the table " + tableName;
    // The copy shares the same connection; it is needed because transaction() cannot be called on
    // a const object.
    QSqlDatabase connection = db;
    if (!connection.transaction())
        throwSqlError(what, connection.lastError(), connection);
    try {
        // PostgreSQL accepts this only before the transaction's first query. At its default level
        // each statement would see its own snapshot, and marks and tail count could disagree.
        if (sql.postgres)
            execute(connection, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY", {}, what);
        TableSurvey survey;
        const QVector<QVariant> first = column(connection, sql.firstKey, {}, what);
        if (!first.isEmpty() && !first.front().isNull())
            survey.marks.push_back(first.front());
        while (!survey.marks.empty()) {
            // Checked between chunks, so a running statement is completed first. The exception
            // leads to the rollback below.
            if (cancelled && cancelled->load())
                fail(what + ": the count was called off.");
            const QVector<QVariant> marks = column(connection, sql.marksAfter, {survey.marks.back()}, what);
            survey.marks.insert(survey.marks.end(), marks.begin(), marks.end());
            // A short chunk means the end was reached. If the last chunk happens to be full, one
            // more round returns nothing and stops here.
            if (marks.size() < surveyChunk)
                break;
        }
        if (!survey.marks.empty()) {
            const QVector<QVariant> tail = column(connection, sql.countFrom, {survey.marks.back()}, what);
            // Each mark but the last stands for surveyStep rows, and the tail count includes the
            // last mark. With a step of 4 and keys 1 to 10, marks 1, 5, 9 and a tail of 2 give 2 *
            // 4 + 2 = 10.
            survey.count = static_cast<int>(survey.marks.size() - 1) * surveyStep + tail.value(0).toInt();
        }
        connection.commit();
        return survey;
    } catch (...) {
        connection.rollback();
        throw;
    }
}

// A bulk load posts thousands of rows with the same fields set: their statement is built once.
const QString& SqlTable::insertSql(const QVector<bool>& assigned) const
{
    auto it = m_insertSql.find(assigned);
    if (it != m_insertSql.end())
        return *it;
    QStringList columns;
    QStringList marks;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (assigned[i]) {
            columns << quoteIdentifier(m_fields[i]);
            marks << "?";
        }
    }
    // With no field assigned, an empty column list would not be valid SQL on both engines, so the
    // row is made of defaults.
    QString sql = "INSERT INTO " + m_quotedName +
                  (columns.isEmpty() ? QString(" DEFAULT VALUES")
                                     : " (" + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")");
    // insert() reads the new key from this returned row; on SQLite it asks for the last inserted
    // rowid.
    if (m_postgres)
        sql += " RETURNING " + m_key;
    return *m_insertSql.insert(assigned, sql);
}

// A stored row is on disk when its commit returns (synchronous=FULL, as the connection opens),
// unless the host deferred that: then syncToDisk() takes a batch of rows there with one wait.
// A deletion need not wait: Erase all deletes row by row, and a wait for the disk after each
// would make it ten times slower. The next durable commit takes whatever came before it to disk
// too, for the write-ahead log only ever loses its end.
void SqlTable::syncEachCommit(bool durable) const
{
    if (m_postgres)
        return;
    // Set before the early return below, because each commit that does not wait leaves something
    // for syncToDisk(), even when the mode is already right.
    if (!durable)
        m_unsynced = true;
    if (m_durableCommits == durable)
        return;
    QSqlQuery& query = run(durable ? QString("PRAGMA synchronous=FULL") : QString("PRAGMA synchronous=NORMAL"), {},
                           "Cannot set the synchronous mode of the table ");
    query.finish();
    m_durableCommits = durable;
}

void SqlTable::deferSync(bool defer)
{
    m_deferSync = defer;
}

void SqlTable::syncToDisk() const
{
    if (m_postgres || !m_unsynced)
        return;
    // The log and the folder that holds its name, as SQLite syncs them at a durable commit; what
    // SQLite wrote through its own descriptor. No log: everything is in the database file,
    // synced at checkpoint.
    const QString database = m_db.databaseName();
    const int logError = files::syncToDisk(database + "-wal");
    // A missing log (ENOENT) is no failure. Any other log error is kept and reported; otherwise
    // the folder is synced and its result counts.
    const int error = logError && logError != ENOENT ? logError : files::syncToDisk(QFileInfo(database).path());
    if (error)
        fail(QString("Cannot write the table %1 to disk (%2): %3").arg(m_name, database, qt_error_string(error)));
    // Reached only on success, so a failed sync is tried again at the next call.
    m_unsynced = false;
}

QVariant SqlTable::insert(const QVector<QVariant>& values, const QVector<bool>& assigned) const
{
    syncEachCommit(!m_deferSync);
    QVariantList bound;
    // Values are collected in field order, the order in which insertSql() lists the columns.
    for (int i = 0; i < m_fields.size(); ++i)
        if (assigned[i])
            bound << values[i];
    const QString& sql = insertSql(assigned);
    // Values that BoundStatement cannot bind itself take the slower path through run() below.
    if (m_sqlite && BoundStatement::bindsDirectly(bound)) {
        // Qt's binding costs a sixth of what the insert does.
        std::unique_ptr<BoundStatement>& statement = m_sqliteInserts[sql];
        if (!statement)
            statement = std::make_unique<BoundStatement>(m_db, sql, "Cannot add the row to the table " + m_name);
        statement->run(bound);
        return statement->lastInsertId();
    }
    QSqlQuery& query = run(sql, bound, "Cannot add the row to the table ");
    // The key is null if PostgreSQL returns no row, as when a trigger suppresses the insert.
    QVariant key = m_postgres ? (query.next() ? query.value(0) : QVariant()) : query.lastInsertId();
    query.finish();
    return key;
}

// Returns the number of rows changed, so 0 means that no row has this key any more. Each
// combination of assigned fields makes its own SQL text and so its own cached statement.
int SqlTable::update(const QVariant& key, const QVector<QVariant>& values, const QVector<bool>& assigned) const
{
    QStringList assignments;
    QVariantList bound;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!assigned[i])
            continue;
        assignments << quoteIdentifier(m_fields[i]) + " = ?";
        bound << values[i];
    }
    // The key's mark stands in the WHERE clause, after the assignments, so it is bound last.
    bound << key;
    syncEachCommit(!m_deferSync);
    QSqlQuery& query = run("UPDATE " + m_quotedName + " SET " + assignments.join(", ") + " WHERE " + m_key + " = ?",
                           bound, "Cannot save the row of the table ");
    // Read before finish(), after which the query no longer reports a count.
    const int affected = query.numRowsAffected();
    query.finish();
    return affected;
}

// Deleting a key that is already gone raises no error, and the caller is not told.
void SqlTable::remove(const QVariant& key) const
{
    syncEachCommit(false);
    QSqlQuery& query = run(m_deleteSql, {key}, "Cannot delete the row from the table ");
    query.finish();
}

} // namespace dataset
