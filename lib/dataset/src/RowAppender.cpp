#include "dataset/RowAppender.h"

#include "SqlErrors.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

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

QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << quoteIdentifier(name);
    return quoted.join(", ");
}

} // namespace

RowAppender::RowAppender(const QString& alias, const QString& tableFileName)
    : m_connectionName(newConnectionName()), m_db(openConnection(alias, tableFileName, m_connectionName)),
      m_table(sqlTableName(tableFileName))
{
}

RowAppender::~RowAppender()
{
    closeConnection(m_db, m_connectionName);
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
                      query.lastError());
}

RowAppender::Result RowAppender::append(const QStringList& fields, const QList<QStringList>& rows,
                                        Duplicates duplicates)
{
    checkFields(fields);
    if (duplicates == Duplicates::Skip)
        ensureIndex(fields);

    QStringList marks, matches;
    for (const QString& field : fields) {
        marks << "?";
        matches << quoteIdentifier(field) + " = ?";
    }
    const QString table = quoteIdentifier(m_table);
    const QString insertSql =
        "INSERT INTO " + table + " (" + quotedList(fields) + ") VALUES (" + marks.join(", ") + ")";
    const QString findSql = "SELECT 1 FROM " + table + " WHERE " + matches.join(" AND ") + " LIMIT 1";

    // SQLite takes the write lock at once, so the rows looked up stay as they were until the end.
    execute(m_db, isPostgres(m_db) ? "BEGIN" : "BEGIN IMMEDIATE", {}, "Cannot start writing to the table " + m_table);
    try {
        QList<const QStringList*> toAdd;
        Result result;
        QSqlQuery find(m_db);
        if (duplicates == Duplicates::Skip && !find.prepare(findSql))
            throwSqlError("Cannot look up rows in the table " + m_table, find.lastError());
        for (const QStringList& row : rows) {
            if (duplicates == Duplicates::Skip) {
                for (int i = 0; i < fields.size(); ++i)
                    find.bindValue(i, row.value(i));
                if (!find.exec())
                    throwSqlError("Cannot look up rows in the table " + m_table, find.lastError());
                const bool found = find.next();
                find.finish();
                if (found) {
                    ++result.skipped;
                    continue;
                }
            }
            toAdd << &row;
        }
        QSqlQuery insert(m_db);
        if (!insert.prepare(insertSql))
            throwSqlError("Cannot add rows to the table " + m_table, insert.lastError());
        for (const QStringList* row : toAdd) {
            for (int i = 0; i < fields.size(); ++i)
                insert.bindValue(i, row->value(i));
            if (!insert.exec())
                throwSqlError("Cannot add rows to the table " + m_table, insert.lastError());
            ++result.added;
        }
        insert.finish();
        execute(m_db, "COMMIT", {}, "Cannot commit the rows to the table " + m_table);
        return result;
    } catch (...) {
        QSqlQuery(m_db).exec("ROLLBACK");
        throw;
    }
}

} // namespace dataset
