/*
 * Runs one prepared statement for many rows by one of two routes, settled at construction:
 * SQLite's own interface if the connection yields a handle, otherwise a QSqlQuery. A non-null
 * m_sqlite marks the direct route, where values are bound, stepped and then released, whether the
 * step succeeded or not.
 */
#include "dataset/BoundStatement.h"

#include "SqlErrors.h"
#include "dataset/SqliteHandle.h"

#include <QSqlError>

#include <sqlite3.h>

#include <algorithm>

namespace dataset
{

namespace
{

template <typename Values>
bool runThroughQt(QSqlQuery& query, const Values& values, const QString& what, const QSqlDatabase& db)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values[i]);
    if (!query.exec())
        throwSqlError(what, query.lastError(), db);
    // Asked before finish(), which discards the result.
    const bool row = query.next();
    query.finish();
    return row;
}

} // namespace

BoundStatement::BoundStatement(const QSqlDatabase& db, const QString& sql, const QString& what) : m_what(what), m_db(db)
{
    if ((m_handle = sqliteHandle(db))) {
        // If this fails m_sqlite stays null, so nothing is left to finalize when the constructor
        // throws.
        if (sqlite3_prepare_v2(m_handle, sql.toUtf8().constData(), -1, &m_sqlite, nullptr) != SQLITE_OK)
            failSqlite();
        return;
    }
    m_query.emplace(db);
    m_query->setForwardOnly(true);
    if (!m_query->prepare(sql))
        throwSqlError(what, m_query->lastError(), m_db);
}

BoundStatement::~BoundStatement()
{
    // Does nothing on null, so the Qt route needs no check.
    sqlite3_finalize(m_sqlite);
}

bool BoundStatement::run(const QStringList& values)
{
    if (!m_sqlite)
        return runThroughQt(*m_query, values, m_what, m_db);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString& value = values[i];
        // SQLite counts parameters from 1 and takes the length in bytes: "abc" is 6. A null string
        // becomes NULL, an empty one stays empty text.
        const int bound = value.isNull() ? sqlite3_bind_null(m_sqlite, int(i) + 1)
                                         : sqlite3_bind_text16(m_sqlite, int(i) + 1, value.utf16(),
                                                               int(value.size() * sizeof(QChar)), SQLITE_STATIC);
        if (bound != SQLITE_OK)
            failSqlite();
    }
    return step();
}

// Tells whether run() may take these variants on the direct route: each must be invalid (NULL) or
// hold a QString. A list with an int gives false.
bool BoundStatement::bindsDirectly(const QVariantList& values)
{
    return std::all_of(values.begin(), values.end(), [](const QVariant& value) {
        return !value.isValid() || value.metaType().id() == QMetaType::QString;
    });
}

bool BoundStatement::run(const QVariantList& values)
{
    if (!m_sqlite)
        return runThroughQt(*m_query, values, m_what, m_db);
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Reads the variant's storage as a QString without converting, so bindsDirectly must hold
        // for the values.
        const QString* value = values[i].isValid() ? static_cast<const QString*>(values[i].constData()) : nullptr;
        const int bound = !value || value->isNull()
                              ? sqlite3_bind_null(m_sqlite, int(i) + 1)
                              : sqlite3_bind_text16(m_sqlite, int(i) + 1, value->utf16(),
                                                    int(value->size() * sizeof(QChar)), SQLITE_STATIC);
        if (bound != SQLITE_OK)
            failSqlite();
    }
    return step();
}

// For the Qt route only; gathers the first column of every row the statement returns.
QVariantList BoundStatement::runReturning(const QStringList& values)
{
    Q_ASSERT(!m_sqlite);
    for (qsizetype i = 0; i < values.size(); ++i)
        m_query->bindValue(int(i), values[i]);
    if (!m_query->exec())
        throwSqlError(m_what, m_query->lastError(), m_db);
    QVariantList firsts;
    while (m_query->next())
        firsts << m_query->value(0);
    m_query->finish();
    return firsts;
}

QVariant BoundStatement::lastInsertId() const
{
    // SQLite keeps this per connection, so another insert on it changes the answer.
    return m_sqlite ? QVariant::fromValue<qlonglong>(sqlite3_last_insert_rowid(m_handle)) : m_query->lastInsertId();
}

bool BoundStatement::step()
{
    const int stepped = sqlite3_step(m_sqlite);
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) {
        // Read before release(), whose calls could change the connection's error.
        const QSqlError error = sqliteError(m_handle);
        release();
        throwSqlError(m_what, error, m_db);
    }
    release();
    return stepped == SQLITE_ROW;
}

// The texts were bound where they lie: the statement lets go of them before run() returns.
void BoundStatement::release()
{
    sqlite3_reset(m_sqlite);
    sqlite3_clear_bindings(m_sqlite);
}

void BoundStatement::failSqlite() const
{
    throwSqlError(m_what, sqliteError(m_handle), m_db);
}

} // namespace dataset
