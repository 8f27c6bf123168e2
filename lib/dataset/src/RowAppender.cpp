#include "dataset/RowAppender.h"

#include "SqlErrors.h"
#include "dataset/BoundStatement.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>

namespace dataset
{

namespace
{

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
}

RowAppender::~RowAppender()
{
    closeConnection(m_db, m_connectionName);
}

void RowAppender::reconnectIfLost()
{
    if (const QString note = dataset::reconnectIfLost(m_db, m_definition, m_tableFileName, m_connectionName, [] {});
        !note.isEmpty() && m_onReconnected)
        m_onReconnected(note);
}

void RowAppender::checkFields(const QStringList& fields) const
{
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
    table.reconnectIfLost();
    table.checkFields(fields);
    if (duplicates != Duplicates::Keep)
        table.ensureIndex(fields);

    for (const QString& field : fields)
        m_quotedFields << quoteIdentifier(field);
    m_insertHead = "INSERT INTO " + quoteIdentifier(table.m_table) + " (" + m_quotedFields.join(", ") + ") VALUES ";
    m_tuple = "(" + QStringList(fields.size(), "?").join(", ") + ")";
    m_fieldCount = fields.size();
    m_chunked = isPostgres(table.m_db) && duplicates != Duplicates::SkipRepeats;
    // SQLite takes the write lock at once, so the rows looked up stay as they were until the end.
    execute(table.m_db, isPostgres(table.m_db) ? "BEGIN" : "BEGIN IMMEDIATE", {},
            "Cannot start writing to the table " + table.m_table);
    m_open = true;
    try {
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

void RowAppender::Batch::removeAllRows()
{
    execute(m_table.m_db, "DELETE FROM " + quoteIdentifier(m_table.m_table), {},
            "Cannot remove the rows of the table " + m_table.m_table);
}

bool RowAppender::Batch::add(const QStringList& row)
{
    if (m_duplicates != Duplicates::Keep && heldBefore(row)) {
        ++m_result.skipped;
        return false;
    }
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
    const bool whole =
        row.size() == m_fieldCount && std::none_of(row.begin(), row.end(), [](const QString& v) { return v.isNull(); });
    if (whole)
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

std::unique_ptr<BoundStatement> RowAppender::Batch::insertStatement(int rows) const
{
    return std::make_unique<BoundStatement>(m_table.m_db, m_insertHead + QStringList(rows, m_tuple).join(", "),
                                            "Cannot add rows to the table " + m_table.m_table);
}

void RowAppender::Batch::insert(const QStringList& row)
{
    ++m_result.added;
    if (!m_chunked) {
        m_insert->run(row);
        return;
    }
    for (qsizetype i = 0; i < m_fieldCount; ++i)
        m_pending << row.value(i);
    if (m_pending.size() == chunkRows * m_fieldCount) {
        m_insert->run(m_pending);
        m_pending.clear();
    }
}

RowAppender::Result RowAppender::Batch::commit()
{
    for (const QStringList& row : std::as_const(m_held))
        insert(row);
    m_held.clear();
    if (!m_pending.isEmpty())
        insertStatement(int(m_pending.size() / m_fieldCount))->run(m_pending);
    m_pending.clear();
    m_insert.reset();
    m_finds.clear();
    execute(m_table.m_db, "COMMIT", {}, "Cannot commit the rows to the table " + m_table.m_table);
    m_open = false;
    return m_result;
}

} // namespace dataset
