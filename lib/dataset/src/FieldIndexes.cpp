/*
 * Finds, describes and builds per-field indexes on the table of one QueryReader, over that
 * reader's connection and in SQLite's or PostgreSQL's dialect. The names from indexName tie the
 * steps together: missing() looks each one up in the catalogue and returns ready CREATE INDEX
 * statements with size guesses, and create() runs one of them. whyNotCreatable() is for the caller
 * to ask first, as create() does not.
 */
#include "dataset/FieldIndexes.h"

#include "SqlErrors.h"

#include "dataset/QueryReader.h"
#include "dataset/Sql.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace dataset
{

FieldIndexes::FieldIndexes(QueryReader& reader) : m_reader(reader) {}

// The name must come out the same on each call, since missing() knows an existing index by nothing
// else. Only the field is put in lower case: table "Sales-2" and field "Unit Price" give
// "Sales_2_by_unit_price".
QString FieldIndexes::indexName(const QString& table, const QString& field)
{
    QString name = table + "_by_" + field.toLower();
    for (QChar& c : name)
        if (!c.isLetterOrNumber())
            c = '_';
    return name;
}

bool FieldIndexes::exists(const QString& name)
{
    const QString sql = m_reader.postgres() ? "SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND "
                                              "tablename = ? AND indexname = ?"
                                            : "SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                              "AND name = ?";
    return execute(m_reader.database(), sql, {m_reader.tableName(), name}, "Cannot look for the index " + name).next();
}

qint64 FieldIndexes::rowsGuess()
{
    return m_reader.estimate({});
}

qint64 FieldIndexes::averageBytes(const QString& field)
{
    const QString sql = QString("SELECT AVG(%1(%2)) FROM (SELECT %2 FROM %3 LIMIT 1000) AS sample")
                            .arg(m_reader.postgres() ? "octet_length" : "length", quoteIdentifier(field),
                                 quoteIdentifier(m_reader.tableName()));
    QSqlQuery query = execute(m_reader.database(), sql, {}, "Cannot read the table " + m_reader.tableName());
    return query.next() ? qint64(query.value(0).toDouble() + 0.5) : 0;
}

QList<FieldIndexes::Index> FieldIndexes::missing(const QStringList& fields)
{
    const QString table = m_reader.tableName();
    const QueryTarget& target = m_reader.target();
    QList<Index> result;
    qint64 rows = -1;
    for (const QString& field : fields) {
        const QString name = indexName(table, field);
        if (exists(name))
            continue;
        // Estimated once, and only when an index is in fact missing.
        if (rows < 0)
            rows = rowsGuess();
        // A text, the key and the engine's few bytes of each entry, in pages kept partly free.
        const qint64 entry = averageBytes(field) + (target.postgres ? 24 : 12);
        // PostgreSQL gets the key as a second column; an SQLite index holds the rowid in each
        // entry anyway.
        const QString columns = target.postgres
                                    ? quoteIdentifier(field) + " COLLATE \"C\", " + quoteIdentifier(target.keyColumn)
                                    : quoteIdentifier(field);
        // A quarter is added for the free space: 1,000,000 rows of 8 bytes on PostgreSQL make
        // entries of 32 bytes and a guess of 40,000,000.
        result << Index{field, name,
                        "CREATE INDEX " + quoteIdentifier(name) + " ON " + quoteIdentifier(table) + " (" + columns +
                            ")",
                        rows * entry * 5 / 4};
    }
    return result;
}

// An empty answer means that no obstacle was found, also when pg_tables has no row for the table.
QString FieldIndexes::whyNotCreatable()
{
    if (const QString readOnly = readOnlyNote(m_reader.database()); !readOnly.isEmpty())
        return readOnly;
    if (!m_reader.postgres())
        return {};
    QSqlQuery owner = execute(m_reader.database(),
                              "SELECT tableowner, pg_has_role(current_user, tableowner, 'USAGE') FROM pg_tables "
                              "WHERE schemaname = current_schema() AND tablename = ?",
                              {m_reader.tableName()}, "Cannot find the owner of the table " + m_reader.tableName());
    if (owner.next() && !owner.value(1).toBool())
        return QString("the table %1 belongs to %2, and only its owner may index it")
            .arg(m_reader.tableName(), owner.value(0).toString());
    return {};
}

qint64 FieldIndexes::sizeOf(const QString& name)
{
    const QString sql = m_reader.postgres() ? "SELECT pg_relation_size(to_regclass(CAST(? AS text)))"
                                            : "SELECT SUM(pgsize) FROM dbstat WHERE name = ?";
    QSqlQuery query(m_reader.database());
    if (!query.prepare(sql))
        return -1;
    // to_regclass parses its argument as an identifier, so the name needs quotes there to keep its
    // capitals; dbstat compares it as plain text.
    query.addBindValue(m_reader.postgres() ? quoteIdentifier(name) : name);
    // -1 stands for an unknown size, as when SQLite was built without dbstat; create() still
    // succeeds then.
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

FieldIndexes::Built FieldIndexes::create(const Index& index)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(m_reader.database());
    if (!query.exec(index.createSql))
        throwSqlError("Cannot create the index " + index.name + " on the table " + m_reader.tableName() +
                          " (its owner can: " + index.createSql + ")",
                      query.lastError(), m_reader.database());
    // The planner weighs an index by its statistics: without them it would take the type's index
    // for a filter on it and sort millions of rows, rather than walk the sort field's.
    const QString statistics = m_reader.postgres() ? "ANALYZE " + quoteIdentifier(m_reader.tableName())
                                                   : "ANALYZE " + quoteIdentifier(index.name);
    // If this fails, the index has already been created and nothing here drops it.
    if (!query.exec(statistics))
        throwSqlError("Cannot gather the statistics of the index " + index.name, query.lastError(),
                      m_reader.database());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {index, seconds, sizeOf(index.name)};
}

} // namespace dataset
