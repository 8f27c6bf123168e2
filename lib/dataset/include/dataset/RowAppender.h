#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace dataset
{

// Adds many rows to one table in a single transaction, for a host that writes without a cursor:
// every row is stored, or none is. On SQLite the rows are on disk when append() returns.
class RowAppender
{
  public:
    enum class Duplicates {
        Keep, // every row is added
        Skip, // a row whose every field equals a row that the table held before is left out
    };
    struct Result {
        int added = 0;
        int skipped = 0;
    };

    // Opens a connection of its own to the table of tableFileName under alias. Throws
    // DatabaseError saying what is missing and how to mend it.
    RowAppender(const QString& alias, const QString& tableFileName);
    ~RowAppender();
    RowAppender(const RowAppender&) = delete;
    RowAppender& operator=(const RowAppender&) = delete;

    // Stores rows, each holding the values of fields in their order, in one transaction. Skip
    // looks each row up through an index over fields, created the first time it is needed, so a
    // big table is never read row by row. Throws DatabaseError; the table is then as it was.
    Result append(const QStringList& fields, const QList<QStringList>& rows, Duplicates duplicates);

  private:
    void checkFields(const QStringList& fields) const;
    void ensureIndex(const QStringList& fields) const;
    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_table; // the SQL table's own name
};

} // namespace dataset
