#pragma once

#include "dataset/Table.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

namespace dataset
{

// The statements of one SQL table on a connection of its own, each prepared once and run with
// bound values. Rows come in key order: SQLite's rowid, or PostgreSQL's single-column primary key.
class SqlTable
{
  public:
    // Opens the connection and reads the table's fields; throws DatabaseError, leaving no
    // connection registered.
    SqlTable(const QString& alias, const QString& tableFileName);
    ~SqlTable();
    SqlTable(const SqlTable&) = delete;
    SqlTable& operator=(const SqlTable&) = delete;

    const QString& name() const { return m_name; }
    const QStringList& fields() const { return m_fields; }

    // Rows in key order after (or before) key, skipping offset rows; a null key means from the
    // start (or the end).
    QVector<Row> rowsAfter(const QVariant& key, int offset, int limit) const;
    QVector<Row> rowsBefore(const QVariant& key, int offset, int limit) const;
    std::optional<Row> rowByKey(const QVariant& key) const;
    int count() const;
    int countBefore(const QVariant& key) const;
    // Changes when another connection commits, never for this one's own writes. PostgreSQL
    // has no such counter: -1.
    qint64 dataVersion() const;
    bool hasDataVersion() const { return !m_postgres; }

    // Each a transaction of its own. Only the fields marked assigned are written (update needs
    // one at least); insert returns the new row's key (null if the engine gave none), update
    // the number of rows it changed. An inserted or updated row is on disk when they return
    // (while the sync is deferred: after syncToDisk()); a removal is with the next one that is,
    // after syncToDisk(), or when the table closes.
    QVariant insert(const QVector<QVariant>& values, const QVector<bool>& assigned) const;
    int update(const QVariant& key, const QVector<QVariant>& values, const QVector<bool>& assigned) const;
    void remove(const QVariant& key) const;

    // While deferred, inserts and updates do not wait for the disk one by one.
    void deferSync(bool defer);
    // Everything committed so far is on disk when it returns. Throws DatabaseError.
    void syncToDisk() const;

  private:
    void readFields();
    void release();
    void syncEachCommit(bool durable) const;
    // Runs a statement, prepared the first time; what, followed by the table's name, says in an
    // error what failed.
    QSqlQuery& run(const QString& sql, const QVariantList& values, const char* what) const;
    const QString& insertSql(const QVector<bool>& assigned) const;
    // The first column of the statement's one row; no row is an error, not a zero.
    QVariant scalar(const QString& sql, const QVariantList& values, const char* what) const;
    QVector<Row> readRows(const QString& where, const QVariantList& values, bool descending, int offset,
                          int limit) const;

    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_name; // the SQL table's own name, for messages
    bool m_postgres = false;
    QString m_keyColumn; // PostgreSQL's key column; SQLite keys by rowid
    QStringList m_fields;
    // Statement parts that every move or deletion needs, built once.
    QString m_key; // the key column as SQL
    QString m_quotedName;
    QString m_selectFrom; // SELECT key, fields FROM table
    QString m_deleteSql;
    mutable QHash<QVector<bool>, QString> m_insertSql; // by the fields assigned
    mutable QHash<QString, QSqlQuery> m_statements;    // prepared once, reused by every move
    mutable bool m_durableCommits = true;              // SQLite: synchronous=FULL, as opened
    mutable bool m_unsynced = false;                   // a commit did not wait for the disk
    bool m_deferSync = false;
};

} // namespace dataset
