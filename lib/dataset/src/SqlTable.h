#pragma once

#include "dataset/Alias.h"
#include "dataset/Table.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace dataset
{

class BoundStatement;

// The statements of one SQL table on a connection of its own, each prepared once and run with
// bound values. Rows come in key order: SQLite's rowid, or PostgreSQL's single-column primary key.
// What the table holds at a glance: its first and last key and a guess at its row count.
struct TableExtent {
    QVariant firstKey;
    QVariant lastKey;
    qint64 rowsGuess = 0;
};

// The statements that survey a table, so that another connection (on another thread) can run
// them: one finds the first key, one the keys every surveyStep rows on from a key (up to
// surveyChunk of them), one counts the rows from a key on.
struct TableSurveySql {
    QString firstKey;
    QString marksAfter;
    QString countFrom;
    bool postgres = false;
};

// The exact count and the key of every surveyStep-th row (position 0, surveyStep, ...).
struct TableSurvey {
    int count = 0;
    std::vector<QVariant> marks;
};

inline constexpr int surveyStep = 4096;
inline constexpr int surveyChunk = 256;

// Runs the survey on db in one read transaction (repeatable read on PostgreSQL), so that the
// count and the marks describe one state of the table. A set cancelled flag ends it early, with
// DatabaseError. Throws DatabaseError; tableName names the table in messages.
TableSurvey runSurvey(const QSqlDatabase& db, const TableSurveySql& sql, const QString& tableName,
                      const std::atomic<bool>* cancelled);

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

    // Rows in key order within range, read from its lower end (or from its upper end,
    // skipping offset rows there); returned in key order either way. keysOnly leaves the values
    // out: reading a row's fields costs far more than finding it, and a cursor walking the table
    // looks at few of them.
    QVector<Row> rowsIn(const KeyRange& range, bool fromUpperEnd, int offset, int limit, bool keysOnly = false) const;
    std::optional<Row> rowByKey(const QVariant& key) const;
    int countBefore(const QVariant& key) const;
    // Rows with keys from `from` (included) up to `to` (excluded).
    int countBetween(const QVariant& from, const QVariant& to) const;

    // Keys that are whole numbers (SQLite's rowid, a PostgreSQL integer key) can be guessed
    // from a position and compared here; others are counted in full.
    bool integerKey() const { return m_integerKey; }
    // What a glance at the table's ends and the engine's statistics say, without reading it.
    TableExtent extent() const;
    // The exact count and the keys at every surveyStep-th position, read in one transaction.
    TableSurvey survey(const std::atomic<bool>* cancelled = nullptr) const;
    const TableSurveySql& surveySql() const { return m_surveySql; }

    // Equal as long as no other connection has committed: SQLite's data_version (which this
    // connection's own commits leave alone), PostgreSQL's current snapshot (which every commit
    // that wrote anything on the server changes, this connection's own too).
    QVariant dataVersion() const;

    // Each a transaction of its own. Only the fields marked assigned are written (update needs
    // one at least); insert returns the new row's key (null if the engine gave none), update
    // the number of rows it changed. An inserted or updated row is on disk when they return
    // (while the sync is deferred: after syncToDisk()); a removal is with the next one that is,
    // after syncToDisk(), or when the table closes.
    QVariant insert(const QVector<QVariant>& values, const QVector<bool>& assigned) const;
    int update(const QVariant& key, const QVector<QVariant>& values, const QVector<bool>& assigned) const;
    void remove(const QVariant& key) const;

    // A PostgreSQL connection found lost at the start of an operation is made again once, to
    // the alias as it was when the table opened, before the operation runs; note tells of it.
    void onReconnected(std::function<void(const QString& note)> note) { m_onReconnected = std::move(note); }

    // While deferred, inserts and updates do not wait for the disk one by one.
    void deferSync(bool defer);
    // Everything committed so far is on disk when it returns. Throws DatabaseError.
    void syncToDisk() const;

  private:
    void readFields();
    void release();
    void syncEachCommit(bool durable) const;
    void reconnectIfLost() const;
    // Runs a statement, prepared the first time; what, followed by the table's name, says in an
    // error what failed.
    QSqlQuery& run(const QString& sql, const QVariantList& values, const char* what) const;
    const QString& insertSql(const QVector<bool>& assigned) const;
    // The first column of the statement's one row; no row is an error, not a zero.
    QVariant scalar(const QString& sql, const QVariantList& values, const char* what) const;
    QVector<Row> readRows(const QString& where, const QVariantList& values, bool descending, int offset, int limit,
                          bool keysOnly = false) const;
    void buildSurveySql();

    QString m_connectionName;
    AliasDefinition m_definition;
    QString m_tableFileName;
    mutable QSqlDatabase m_db; // made again when a lost connection is found
    std::function<void(const QString&)> m_onReconnected;
    QString m_name; // the SQL table's own name, for messages
    bool m_postgres = false;
    bool m_sqlite = false; // SQLite's own interface is at hand
    QString m_keyColumn;   // PostgreSQL's key column; SQLite keys by rowid
    bool m_integerKey = true;
    QStringList m_fields;
    // Statement parts that every move or deletion needs, built once.
    QString m_key; // the key column as SQL
    QString m_quotedName;
    QString m_selectFrom;     // SELECT key, fields FROM table
    QString m_selectKeysFrom; // SELECT key FROM table
    QString m_deleteSql;
    TableSurveySql m_surveySql;
    mutable QHash<QVector<bool>, QString> m_insertSql; // by the fields assigned
    mutable QHash<QString, QSqlQuery> m_statements;    // prepared once, reused by every move
    mutable std::unordered_map<QString, std::unique_ptr<BoundStatement>> m_sqliteInserts;
    mutable bool m_durableCommits = true; // SQLite: synchronous=FULL, as opened
    mutable bool m_unsynced = false;      // a commit did not wait for the disk
    bool m_deferSync = false;
};

} // namespace dataset
