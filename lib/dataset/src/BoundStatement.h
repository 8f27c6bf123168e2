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

    // Binds the values in order and runs the statement; returns whether it gave a row. Throws
    // DatabaseError.
    bool run(const QStringList& values);

  private:
    void release();
    [[noreturn]] void failSqlite() const;
    QString m_what;
    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_sqlite = nullptr;
    std::optional<QSqlQuery> m_query;
};

} // namespace dataset
