/*
 * Adds rows of texts to an existing table over a connection of its own and can leave out those the
 * table already holds. A Batch is one transaction: its constructor begins it, add() inserts a row,
 * collects it or holds it back, finish() sends what is left and commit() makes it last. A Batch
 * destroyed before that rolls back. A Lookup only asks which rows are there. Batches and lookups
 * share the appender's connection, so they see what it has written but not committed.
 */
#include "dataset/RowAppender.h"

#include "SqlErrors.h"
#include "dataset/BoundStatement.h"

#include "dataset/Alias.h"
#include "dataset/DatabaseError.h"
#include "dataset/Sql.h"

#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <QSet>

#include <algorithm>
#include <atomic>

namespace dataset
{

namespace
{

// Qt keeps connections by name, and a second one under the same name would replace the first; the
// atomic counter keeps names apart across threads.
QString newConnectionName()
{
    static std::atomic<int> serial{0};
    return QString("dataset.appender.%1").arg(++serial);
}

// PostgreSQL answers each statement over the network: rows that no lookup of this transaction
// needs to see go in chunks, many rows a statement. SQLite's own binding is quick row by row.
constexpr int chunkRows = 250;

QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << quoteIdentifier(name);
    return quoted.join(", ");
}

} // namespace

RowAppender::RowAppender(const QString& alias, const QString& tableFileName)
    : m_connectionName(newConnectionName()), m_definition(findAlias(alias)), m_tableFileName(tableFileName),
      m_db(openDatabase(m_definition, tableFileName, m_connectionName, OpenMode::ExistingTable)),
      m_table(sqlTableName(tableFileName))
{
    // With a key of one column, PostgreSQL can hand back the keys of the rows it adds. Otherwise
    // m_returning stays empty, and runInsert() goes by that.
    if (const QSqlIndex key = m_db.primaryIndex(m_table); isPostgres(m_db) && key.count() == 1)
        m_returning = " RETURNING " + quoteIdentifier(key.fieldName(0));
}

RowAppender::~RowAppender()
{
    closeConnection(m_db, m_connectionName);
}

// Call it only between transactions, since a new connection knows nothing of one begun on the old.
// The handler hears of it only when there is a note to pass on.
void RowAppender::reconnectIfLost()
{
    if (const QString note = dataset::reconnectIfLost(m_db, m_definition, m_tableFileName, m_connectionName, [] {});
        !note.isEmpty() && m_onReconnected)
        m_onReconnected(note);
}

void RowAppender::checkFields(const QStringList& fields) const
{
    // Matches no row but still describes the columns. Names are compared with their letter case,
    // so "Name" does not pass for "name".
    QSqlQuery probe = execute(m_db, "SELECT * FROM " + quoteIdentifier(m_table) + " WHERE 1 = 0", {},
                              "Cannot read the fields of the table " + m_table);
    const QSqlRecord record = probe.record();
    QStringList present;
    for (int i = 0; i < record.count(); ++i)
        present << record.fieldName(i);
    for (const QString& field : fields)
        if (!present.contains(field))
            fail(QString("The table %1 has no field \"%2\"; its fields are: %3.")
                     .arg(m_table, field, present.join(", ")));
}

// The index is the table's from then on: every later lookup, and any other program's, uses it.
void RowAppender::ensureIndex(const QStringList& fields) const
{
    // The name comes from the table alone, so a table has one lookup index, and the fields first
    // asked for decide its columns. It makes lookups faster but does not change their answers.
    const QString index = m_table + "_lookup";
    const QString exists = isPostgres(m_db) ? "SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND "
                                              "tablename = ? AND indexname = ?"
                                            : "SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                              "AND name = ?";
    if (execute(m_db, exists, {m_table, index}, "Cannot look for the index " + index).next())
        return;
    const QString create =
        "CREATE INDEX " + quoteIdentifier(index) + " ON " + quoteIdentifier(m_table) + " (" + quotedList(fields) + ")";
    QSqlQuery query(m_db);
    if (!query.exec(create))
        throwSqlError("Cannot create the index " + index + " that finds rows already in the table " + m_table +
                          " (the table's owner can create it: " + create + ")",
                      query.lastError(), m_db);
}

// Two skipping writers that looked up the same row at once would both add it, and two that
// found no index would both create it. SQLite's write lock, taken when the transaction begins,
// already keeps them apart; on PostgreSQL a lock of the transaction's own does, one per table,
// so that each writer's lookups see what the one before it committed. Writers that keep every
// row do not wait for it.
void RowAppender::holdAgainstOtherSkippers() const
{
    holdTableTurn(m_db, m_table,
                  "Cannot wait for the other writers that leave out rows already in the table " + m_table);
}

// Only a PostgreSQL connection can be lost here; for the other driver the answer is always false.
bool RowAppender::connectionLost() const
{
    return m_definition.driver == AliasDefinition::Driver::PostgreSQL &&
           (!m_db.isOpen() || !connectionLoss(m_db).isEmpty());
}

// A transaction of its own around the callback: what it writes is committed as a whole or, if it
// throws, rolled back before the exception goes on. While a Batch is open use
// Batch::writeBeside(), as BEGIN cannot be nested.
void RowAppender::writeBeside(const std::function<void(const QSqlDatabase& db)>& write)
{
    reconnectIfLost();
    execute(m_db, "BEGIN", {}, "Cannot start writing beside the table " + m_table);
    try {
        write(m_db);
        execute(m_db, "COMMIT", {}, "Cannot commit beside the table " + m_table);
    } catch (...) {
        // A plain exec() reports failure by its result, so a failing rollback does not hide the
        // first error.
        QSqlQuery(m_db).exec("ROLLBACK");
        throw;
    }
}

RowAppender::Lookup::Lookup(RowAppender& table, const QStringList& fields) : m_db(table.m_db), m_table(table.m_table)
{
    for (const QString& field : fields)
        m_quotedFields << quoteIdentifier(field);
}

RowAppender::Lookup::~Lookup() = default;

// A NULL matches a NULL: each pattern of NULLs has its statement, so that every lookup can go
// through the index (= NULL matches nothing, and PostgreSQL's IS NOT DISTINCT FROM takes no index).
BoundStatement& RowAppender::Lookup::findStatement(const QByteArray& nulls)
{
    // The map makes an empty entry for a new pattern, and the reference fills it in place. For
    // fields a and b the pattern "-n" gives "a" = ? AND "b" IS NULL.
    std::unique_ptr<BoundStatement>& find = m_finds[nulls];
    if (!find) {
        QStringList matches;
        for (qsizetype i = 0; i < m_quotedFields.size(); ++i)
            matches << m_quotedFields[i] + (nulls[i] == 'n' ? " IS NULL" : " = ?");
        find = std::make_unique<BoundStatement>(
            m_db, "SELECT 1 FROM " + quoteIdentifier(m_table) + " WHERE " + matches.join(" AND ") + " LIMIT 1",
            "Cannot look up rows in the table " + m_table);
    }
    return *find;
}

// Only values that are not NULL are passed on, one for each ? of the pattern's statement: ("x",
// NULL) gives "-n" and the single value "x". Fields missing at the end of a short row count as
// NULL.
bool RowAppender::Lookup::holds(const QStringList& row)
{
    QByteArray nulls(m_quotedFields.size(), '-');
    QStringList values;
    for (qsizetype i = 0; i < m_quotedFields.size(); ++i) {
        if (row.value(i).isNull())
            nulls[i] = 'n';
        else
            values << row[i];
    }
    return findStatement(nulls).run(values);
}

// Returns the rows that the table holds, each with the number of times it does; rows that are not
// there have no entry.
QHash<QStringList, int> RowAppender::Lookup::heldAmong(const QList<QStringList>& rows)
{
    // Rows without a NULL go into a temporary table of this connection, which the database joins
    // with the table in one pass (SQLite through an index it makes on the temporary one).
    const QString probe = quoteIdentifier("rows_looked_up");
    const QString what = "Cannot look up rows in the table " + m_table;
    QStringList columns, probed, matches, found;
    for (qsizetype i = 0; i < m_quotedFields.size(); ++i) {
        const QString column = quoteIdentifier(QString("f%1").arg(i));
        columns << column + " TEXT";
        probed << column;
        matches << "t." + m_quotedFields[i] + " = p." + column;
        found << "t." + m_quotedFields[i];
    }
    QHash<QStringList, int> held;
    QList<QStringList> withNulls;
    execute(m_db, "CREATE TEMPORARY TABLE IF NOT EXISTS " + probe + " (" + columns.join(", ") + ")", {}, what);
    // The temporary table lives as long as the connection, so rows of an earlier call may still be
    // in it.
    execute(m_db, "DELETE FROM " + probe, {}, what);
    {
        // The block ends the insert statement before the join reads the table.
        BoundStatement insert(
            m_db, "INSERT INTO " + probe + " VALUES (" + QStringList(probed.size(), "?").join(", ") + ")", what);
        for (const QStringList& row : rows) {
            if (row.size() == m_quotedFields.size() &&
                std::none_of(row.begin(), row.end(), [](const QString& v) { return v.isNull(); }))
                insert.run(row);
            else
                withNulls << row;
        }
    }
    // DISTINCT keeps repeated input from multiplying the count: a row that is twice in the table
    // and three times in the input counts 2, not 6.
    QSqlQuery query = execute(m_db,
                              "SELECT " + found.join(", ") + ", COUNT(*) FROM " + quoteIdentifier(m_table) +
                                  " t JOIN (SELECT DISTINCT " + probed.join(", ") + " FROM " + probe + ") p ON " +
                                  matches.join(" AND ") + " GROUP BY " + found.join(", "),
                              {}, what);
    while (query.next()) {
        QStringList row;
        for (qsizetype i = 0; i < m_quotedFields.size(); ++i)
            row << query.value(int(i)).toString();
        held.insert(row, query.value(int(m_quotedFields.size())).toInt());
    }
    // holds() tells only whether a row is there, so rows with a NULL, or of another length, get 1
    // however often the table has them.
    for (const QStringList& row : std::as_const(withNulls))
        if (holds(row))
            held.insert(row, 1);
    return held;
}

std::unique_ptr<RowAppender::Lookup> RowAppender::lookup(const QStringList& fields, bool makeIndex)
{
    reconnectIfLost();
    checkFields(fields);
    // Without the index the lookups give the same answers, only slower, so a failure to create it
    // is dropped. In a Batch the same failure ends the batch.
    try {
        if (makeIndex)
            ensureIndex(fields);
    } catch (const DatabaseError&) { // read-only: each lookup reads the table instead
    }
    return std::make_unique<Lookup>(*this, fields);
}

// All rows or none: if one fails, the exception leaves through the Batch, whose destructor rolls
// back.
RowAppender::Result RowAppender::append(const QStringList& fields, const QList<QStringList>& rows,
                                        Duplicates duplicates)
{
    Batch batch(*this, fields, duplicates);
    for (const QStringList& row : rows)
        batch.add(row);
    return batch.commit();
}

RowAppender::Batch::Batch(RowAppender& table, const QStringList& fields, Duplicates duplicates)
    : m_table(table), m_duplicates(duplicates)
{
    // Must come before BEGIN, while there is no transaction to lose.
    table.reconnectIfLost();
    table.checkFields(fields);

    QStringList sameAsLooked;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        m_quotedFields << quoteIdentifier(fields[i]);
        sameAsLooked << "t." + m_quotedFields[i] + " = v.c" + QString::number(i);
    }
    const QString sqlTable = quoteIdentifier(table.m_table);
    const QString marks = QStringList(fields.size(), "?").join(", ");
    m_insertHead = "INSERT INTO " + sqlTable + " (" + m_quotedFields.join(", ") + ") VALUES ";
    m_tuple = "(" + marks + ")";
    m_fieldCount = fields.size();
    // SkipRepeats must find rows that this batch added before, so its rows cannot wait in a chunk.
    m_chunked = isPostgres(table.m_db) && duplicates != Duplicates::SkipRepeats;
    // Skip looks its rows up only once they are all there; on PostgreSQL many rows a statement,
    // which keeps the turn the other skipping writers wait for short.
    m_bulkLookup = m_chunked && duplicates == Duplicates::Skip;
    // For fields a and b the parts make: SELECT v.n FROM (VALUES (CAST(? AS integer), ?, ?), ...)
    // AS v(n, c0, c1) WHERE EXISTS (SELECT 1 FROM the table t WHERE t."a" = v.c0 AND t."b" =
    // v.c1). The number n tells which of the given rows was found.
    if (m_bulkLookup) {
        QStringList columns{"n"};
        for (qsizetype i = 0; i < fields.size(); ++i)
            columns << "c" + QString::number(i);
        m_lookupTuple = "(CAST(? AS integer), " + marks + ")";
        m_lookupTail = ") AS v(" + columns.join(", ") + ") WHERE EXISTS (SELECT 1 FROM " + sqlTable + " t WHERE " +
                       sameAsLooked.join(" AND ") + ")";
    }
    // SQLite takes the write lock at once, so the rows looked up stay as they were until the end.
    execute(table.m_db, isPostgres(table.m_db) ? "BEGIN" : "BEGIN IMMEDIATE", {},
            "Cannot start writing to the table " + table.m_table);
    m_open = true;
    // The destructor does not run for an object whose constructor throws, so the transaction has
    // to be rolled back here.
    try {
        // The lock comes first: both the check for the index and the later lookups must see what
        // the writer before committed.
        if (duplicates != Duplicates::Keep) {
            table.holdAgainstOtherSkippers();
            table.ensureIndex(fields);
        }
        // Prepared for a full chunk and used again for each; finish() makes a shorter one for the
        // rest.
        m_insert = insertStatement(m_chunked ? chunkRows : 1);
    } catch (...) {
        m_insert.reset();
        QSqlQuery(table.m_db).exec("ROLLBACK");
        throw;
    }
}

RowAppender::Batch::~Batch()
{
    // The statements go first: SQLite rolls back only a connection without a running statement.
    m_insert.reset();
    m_finds.clear();
    if (m_open)
        QSqlQuery(m_table.m_db).exec("ROLLBACK");
}

// Part of the batch's transaction, so the old rows come back if it is not committed. Rows waiting
// in m_held or m_pending are not touched, as they reach the table later.
void RowAppender::Batch::removeAllRows()
{
    execute(m_table.m_db, "DELETE FROM " + quoteIdentifier(m_table.m_table), {},
            "Cannot remove the rows of the table " + m_table.m_table);
}

// With A in the table and the rows A, B, B, Keep adds all three, Skip adds B twice and SkipRepeats
// adds B once. In a bulk lookup true means only that the row is held for now; finish() may still
// leave it out.
bool RowAppender::Batch::add(const QStringList& row)
{
    if (m_duplicates != Duplicates::Keep && !m_bulkLookup && heldBefore(row)) {
        ++m_result.skipped;
        return false;
    }
    // Held rows stay out of the table until finish(), so a lookup does not find a copy from this
    // same batch.
    if (m_duplicates == Duplicates::Skip)
        m_held << row;
    else
        insert(row);
    return true;
}

// A NULL matches a NULL: each pattern of NULLs has its statement, so that every lookup can go
// through the index (= NULL matches nothing, and PostgreSQL's IS NOT DISTINCT FROM takes no index).
bool RowAppender::Batch::heldBefore(const QStringList& row)
{
    // A row of full length without a NULL can be bound as it is, without copying its values.
    if (whole(row))
        return findStatement(QByteArray(m_fieldCount, '-')).run(row);
    QByteArray nulls(m_fieldCount, '-');
    QStringList values;
    for (qsizetype i = 0; i < m_fieldCount; ++i) {
        if (row.value(i).isNull())
            nulls[i] = 'n';
        else
            values << row[i];
    }
    return findStatement(nulls).run(values);
}

// A row that is too short or too long is not whole either, and takes the path that goes field by
// field.
bool RowAppender::Batch::whole(const QStringList& row) const
{
    return row.size() == m_fieldCount &&
           std::none_of(row.begin(), row.end(), [](const QString& v) { return v.isNull(); });
}

BoundStatement& RowAppender::Batch::findStatement(const QByteArray& nulls)
{
    std::unique_ptr<BoundStatement>& find = m_finds[nulls];
    if (!find) {
        QStringList matches;
        for (qsizetype i = 0; i < m_fieldCount; ++i)
            matches << m_quotedFields[i] + (nulls[i] == 'n' ? " IS NULL" : " = ?");
        find = std::make_unique<BoundStatement>(m_table.m_db,
                                                "SELECT 1 FROM " + quoteIdentifier(m_table.m_table) + " WHERE " +
                                                    matches.join(" AND ") + " LIMIT 1",
                                                "Cannot look up rows in the table " + m_table.m_table);
    }
    return *find;
}

// Takes rows times m_fieldCount values, row after row: 3 rows of 2 fields make (?, ?), (?, ?), (?,
// ?) and 6 values.
std::unique_ptr<BoundStatement> RowAppender::Batch::insertStatement(int rows) const
{
    return std::make_unique<BoundStatement>(m_table.m_db,
                                            m_insertHead + QStringList(rows, m_tuple).join(", ") + m_table.m_returning,
                                            "Cannot add rows to the table " + m_table.m_table);
}

// Keeps the smallest and the largest key, so the order in which keys come back does not matter.
// Other writers' keys may lie between the two.
void RowAppender::Batch::noteKey(const QVariant& key)
{
    if (!key.isValid() || key.isNull())
        return;
    const qlonglong value = key.toLongLong();
    if (m_result.firstKey.isNull() || value < m_result.firstKey.toLongLong())
        m_result.firstKey = value;
    if (m_result.lastKey.isNull() || value > m_result.lastKey.toLongLong())
        m_result.lastKey = value;
}

void RowAppender::Batch::runInsert(BoundStatement& statement, const QStringList& values)
{
    // Without RETURNING, SQLite still gives the key of the last row, which is enough as it inserts
    // one row a statement. A PostgreSQL table without a key of one column leaves both keys null.
    if (m_table.m_returning.isEmpty()) {
        statement.run(values);
        if (!isPostgres(m_table.m_db))
            noteKey(statement.lastInsertId());
        return;
    }
    for (const QVariant& key : statement.runReturning(values))
        noteKey(key);
}

void RowAppender::Batch::insert(const QStringList& row)
{
    // Counts the row when it is accepted, which for a chunk is before its statement runs.
    ++m_result.added;
    if (!m_chunked) {
        runInsert(*m_insert, row);
        return;
    }
    // value(i) gives a null text past the end of a short row, so each row takes exactly
    // m_fieldCount places and the chunk stays aligned.
    for (qsizetype i = 0; i < m_fieldCount; ++i)
        m_pending << row.value(i);
    // With 2 fields the chunk is full at 500 values. Equality is enough, since m_pending grows by
    // one row at a time and is emptied here.
    if (m_pending.size() == chunkRows * m_fieldCount) {
        runInsert(*m_insert, m_pending);
        m_pending.clear();
    }
}

// Each row takes m_fieldCount + 1 values, its number first.
std::unique_ptr<BoundStatement> RowAppender::Batch::lookupStatement(int rows) const
{
    return std::make_unique<BoundStatement>(
        m_table.m_db, "SELECT v.n FROM (VALUES " + QStringList(rows, m_lookupTuple).join(", ") + m_lookupTail,
        "Cannot look up rows in the table " + m_table.m_table);
}

// Rows with a NULL are looked up one by one, as add() does.
void RowAppender::Batch::leaveOutHeldDuplicates()
{
    // Rows with a NULL that stay go to the front of kept, so they are inserted ahead of the whole
    // rows and not in the order they were added.
    QList<QStringList> kept, whole;
    for (const QStringList& row : std::as_const(m_held)) {
        // Here this-> is needed because the local list has the same name as the method.
        if (!this->whole(row) && heldBefore(row))
            ++m_result.skipped;
        else if (!this->whole(row))
            kept << row;
        else
            whole << row;
    }
    m_held = whole;
    std::unique_ptr<BoundStatement> full;
    // 600 rows go as 250, 250 and 100: the first two share one statement, and the last gets one of
    // its own size.
    for (qsizetype start = 0; start < m_held.size(); start += chunkRows) {
        const int rows = int(std::min<qsizetype>(chunkRows, m_held.size() - start));
        std::unique_ptr<BoundStatement> partial;
        if (rows == chunkRows && !full)
            full = lookupStatement(chunkRows);
        if (rows < chunkRows)
            partial = lookupStatement(rows);
        QStringList values;
        for (int i = 0; i < rows; ++i) {
            // The number counts from 0 within the chunk, so start + i leads back to the row.
            values << QString::number(i);
            for (qsizetype f = 0; f < m_fieldCount; ++f)
                values << m_held[start + i].value(f);
        }
        QSet<int> found;
        // Only the numbers of rows found in the table come back, each once, because EXISTS does
        // not multiply them.
        for (const QVariant& n : (partial ? partial : full)->runReturning(values))
            found.insert(n.toInt());
        for (int i = 0; i < rows; ++i) {
            if (found.contains(i))
                ++m_result.skipped;
            else
                kept << m_held[start + i];
        }
    }
    m_held = kept;
}

RowAppender::Result RowAppender::Batch::finish()
{
    // All held rows are looked up before the first of them is inserted, or copies within the batch
    // would find each other. Afterwards add() looks up each further row as it comes.
    if (m_bulkLookup) {
        leaveOutHeldDuplicates();
        m_bulkLookup = false; // a second finish() finds nothing held
    }
    for (const QStringList& row : std::as_const(m_held))
        insert(row);
    m_held.clear();
    // The rest is shorter than a chunk and needs a statement of its size: 60 values of 2 fields
    // make one for 30 rows.
    if (!m_pending.isEmpty())
        runInsert(*insertStatement(int(m_pending.size() / m_fieldCount)), m_pending);
    m_pending.clear();
    return m_result;
}

// Sends the batch's rows first, so the callback can see them. If the callback throws, the
// savepoint undoes only what it wrote; the rows stay in the open transaction, and the caller may
// still commit them.
void RowAppender::Batch::writeBeside(const std::function<void(const QSqlDatabase& db)>& write)
{
    finish();
    const QSqlDatabase& db = m_table.m_db;
    execute(db, "SAVEPOINT beside", {}, "Cannot start writing beside the table " + m_table.m_table);
    try {
        write(db);
    } catch (...) {
        // Rolling back to a savepoint leaves it in place, so it is released as well. On PostgreSQL
        // the rollback also makes a transaction usable again after a failed statement.
        QSqlQuery(db).exec("ROLLBACK TO SAVEPOINT beside");
        QSqlQuery(db).exec("RELEASE SAVEPOINT beside");
        throw;
    }
    execute(db, "RELEASE SAVEPOINT beside", {}, "Cannot finish writing beside the table " + m_table.m_table);
}

RowAppender::Result RowAppender::Batch::commit()
{
    finish();
    m_insert.reset();
    m_finds.clear();
    execute(m_table.m_db, "COMMIT", {}, "Cannot commit the rows to the table " + m_table.m_table);
    // Cleared only once COMMIT has succeeded, so that after a failed one the destructor still
    // rolls back.
    m_open = false;
    return m_result;
}

} // namespace dataset
