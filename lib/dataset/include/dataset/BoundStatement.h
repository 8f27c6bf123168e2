#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace dataset
{

// A statement prepared once and run for many rows of text values. On SQLite it goes through
// SQLite's own interface, binding each text where it lies: Qt's binding costs twice what the
// insert itself does. Elsewhere it is Qt's.
class BoundStatement
{
  public:
    // Throws DatabaseError saying what (e.g. "Cannot add rows to the table output") failed.
    BoundStatement(const QSqlDatabase& db, const QString& sql, const QString& what);
    ~BoundStatement();
    BoundStatement(const BoundStatement&) = delete;
    BoundStatement& operator=(const BoundStatement&) = delete;

    // Binds the values in order and runs the statement; returns whether it gave a row. A null
    // string is SQL's NULL, as Qt binds it; an empty one is the empty text. Throws DatabaseError.
    bool run(const QStringList& values);
    // The same for values that are texts or null (SQL's NULL, as Qt binds a null text).
    bool run(const QVariantList& values);
    // As run(), for a PostgreSQL statement that gives rows (an INSERT's RETURNING): the first
    // value of each.
    QVariantList runReturning(const QStringList& values);
    // The key SQLite gave the row the last run inserted.
    QVariant lastInsertId() const;
    // Whether run(QVariantList) takes these values through SQLite's own interface.
    static bool bindsDirectly(const QVariantList& values);

  private:
    void release();
    bool step();
    [[noreturn]] void failSqlite() const;
    QString m_what;
    QSqlDatabase m_db; // for what a refused write says
    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_sqlite = nullptr;
    std::optional<QSqlQuery> m_query;
};

} // namespace dataset
