#pragma once

#include "dataset/Alias.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

namespace dataset
{

class BoundStatement;

// Adds many rows to one table in a single transaction, for a host that writes without a cursor:
// every row is stored, or none is. On SQLite the rows are on disk when the transaction commits.
class RowAppender
{
  public:
    enum class Duplicates {
        Keep,        // every row is added
        Skip,        // a row whose every field equals a row that the table held before (NULL for NULL) is left out
        SkipRepeats, // as Skip, and so is a row equal to one added earlier in the same transaction
    };
    // Finds whether the table holds a row whose every field equals the values given (NULL for
    // NULL), by the skipping policies' rule and through their index.
    class Lookup
    {
      public:
        Lookup(RowAppender& table, const QStringList& fields);
        ~Lookup();
        Lookup(const Lookup&) = delete;
        Lookup& operator=(const Lookup&) = delete;
        // Throws DatabaseError.
        bool holds(const QStringList& row);
        // How many rows of the table equal each of rows, by the same rule (a row it holds none
        // of is left out): rows without a NULL in one pass over the table (or through the index,
        // where the table has it), the others one at a time, counted 1 when held. Throws
        // DatabaseError.
        QHash<QStringList, int> heldAmong(const QList<QStringList>& rows);

      private:
        BoundStatement& findStatement(const QByteArray& nulls);
        QSqlDatabase m_db;
        QString m_table;
        QStringList m_quotedFields;
        std::map<QByteArray, std::unique_ptr<BoundStatement>> m_finds; // by which fields are NULL
    };

    struct Result {
        int added = 0;
        int skipped = 0;
        // The smallest and largest key of the rows added (SQLite's rowid, PostgreSQL's primary
        // key); null when none was added, or the table has no key of one column.
        QVariant firstKey, lastKey;
    };

    // One transaction whose rows come one at a time, so that a source of any size streams
    // through: begun when made, committed by commit(), rolled back when it ends without. Keep
    // and SkipRepeats add each row at once; Skip holds its rows until commit(), since its
    // lookups must not see them. On PostgreSQL, rows that no lookup needs to see go many to a
    // statement. Every member throws DatabaseError; the table is then as it was.
    class Batch
    {
      public:
        // The fields are named in the order of each row's values.
        Batch(RowAppender& table, const QStringList& fields, Duplicates duplicates);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Deletes every row the table holds, within this transaction: the rows added next replace them.
        void removeAllRows();
        // Returns whether the row is added, false when it is left out as a duplicate. (With Skip
        // on PostgreSQL the rows are looked up at finish(), many a statement: true until then.)
        bool add(const QStringList& row);
        // What was added and left out so far (with Skip, the rows added count at finish(), and on
        // PostgreSQL those left out too).
        Result result() const { return m_result; }
        // Adds the rows still held back: the result is final. commit() does it too.
        Result finish();
        // Runs write on the batch's connection in its transaction, once the result is final,
        // within a savepoint: when write throws, what it did is undone, the rows stay ready to
        // commit, and the error goes on to the caller.
        void writeBeside(const std::function<void(const QSqlDatabase& db)>& write);
        Result commit();

      private:
        std::unique_ptr<BoundStatement> insertStatement(int rows) const;
        void insert(const QStringList& row);
        void runInsert(BoundStatement& statement, const QStringList& values);
        void noteKey(const QVariant& key);
        std::unique_ptr<BoundStatement> lookupStatement(int rows) const;
        void leaveOutHeldDuplicates();
        bool heldBefore(const QStringList& row);
        bool whole(const QStringList& row) const; // every field there and not NULL
        BoundStatement& findStatement(const QByteArray& nulls);
        RowAppender& m_table;
        Duplicates m_duplicates;
        QString m_insertHead, m_tuple; // INSERT INTO t (f, g) VALUES  and  (?, ?)
        QStringList m_quotedFields;
        qsizetype m_fieldCount = 0;
        bool m_chunked = false;    // rows wait in m_pending for a statement of many
        bool m_bulkLookup = false; // Skip on PostgreSQL: the held rows are looked up at finish()
        QString m_lookupTuple, m_lookupTail;
        std::unique_ptr<BoundStatement> m_insert;
        std::map<QByteArray, std::unique_ptr<BoundStatement>> m_finds; // by which fields are NULL
        QStringList m_pending;
        QList<QStringList> m_held; // Skip: the rows to add at commit()
        Result m_result;
        bool m_open = false;
    };

    // Opens a connection of its own to the table of tableFileName under alias. Throws
    // DatabaseError saying what is missing and how to mend it.
    RowAppender(const QString& alias, const QString& tableFileName);
    ~RowAppender();
    RowAppender(const RowAppender&) = delete;
    RowAppender& operator=(const RowAppender&) = delete;

    // Stores rows, each holding the values of fields in their order, in one transaction. The
    // skipping policies look each row up through an index over fields, created the first time
    // it is needed, so a big table is never read row by row. Throws DatabaseError; the table
    // is then as it was.
    Result append(const QStringList& fields, const QList<QStringList>& rows, Duplicates duplicates);

    // A lookup for a host that stores its rows elsewhere (through a cursor, say) and must know
    // which the table holds. With makeIndex the index is made when the table can take one (a
    // table this user may only read is searched without it); heldAmong needs none. Throws
    // DatabaseError.
    std::unique_ptr<Lookup> lookup(const QStringList& fields, bool makeIndex);

    // A PostgreSQL connection found lost when a transaction starts is made again once, to the
    // alias as it was when the appender opened; note tells of it.
    void onReconnected(std::function<void(const QString& note)> note) { m_onReconnected = std::move(note); }

    // Whether the PostgreSQL connection is known to be lost (its server restarted, say). A batch
    // that failed so was rolled back with it, unless its commit had reached the server.
    bool connectionLost() const;

    // Runs write on this connection in a transaction of its own, committed when write returns
    // and rolled back when it throws, for a table beside the one rows are added to.
    void writeBeside(const std::function<void(const QSqlDatabase& db)>& write);

  private:
    void reconnectIfLost();
    void checkFields(const QStringList& fields) const;
    void ensureIndex(const QStringList& fields) const;
    void holdAgainstOtherSkippers() const;
    QString m_connectionName;
    AliasDefinition m_definition;
    QString m_tableFileName;
    QSqlDatabase m_db;
    std::function<void(const QString&)> m_onReconnected;
    QString m_table;     // the SQL table's own name
    QString m_returning; // PostgreSQL: " RETURNING key" when the table has a key of one column
};

} // namespace dataset
