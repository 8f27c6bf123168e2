#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <deque>
#include <memory>

namespace dataset
{

class SqlTable;
class Table;

// A field of the current row, found by name; assigning text sets it in the row being edited.
class Field
{
  public:
    Field(Table& table, int index) : m_table(&table), m_index(index) {}
    Field& operator=(const QString& value);
    QString asString() const;

  private:
    Table* m_table;
    int m_index;
};

// One row as read: its key and the values of the table's fields in their order.
struct Row {
    QVariant key;
    QVector<QVariant> values;
};

// A cursor over one SQL table reached through an alias. Rows are in key order; positions are
// 0-based. Moves never read more than a few rows, so tables of any size open and move at once.
class Table : public QObject
{
    Q_OBJECT
  public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Table(QObject* parent = nullptr);
    ~Table() override;

    void setDatabaseName(const QString& alias);
    void setTableName(const QString& tableName);
    void open(); // throws DatabaseError
    void close();
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    Field FieldByName(const QString& name);

    // A posted row is on disk when Post returns. A host that posts a batch of rows can defer
    // that, and have syncToDisk() take them all there with one wait for the disk; before it
    // returns they survive a crash of the program, not a power cut. syncToDisk() throws
    // DatabaseError when the disk cannot be written.
    void deferSync(bool defer);
    void syncToDisk();

    QStringList fieldNames() const;
    int fieldCount() const;
    // The number of rows. Counting a big table takes a while, so it is done the first time
    // someone asks (a move to the end, a deletion, the grid once it has shown), not at open.
    int recordCount();
    bool countKnown() const { return m_count >= 0; }
    bool isEmpty() { return recordCount() == 0; }
    bool onLastRow() const;
    // Position of the current row; recordCount() while a new row is being inserted; -1 if empty.
    int recNo() const { return m_recNo; }
    // The current row's value, or the row being edited.
    QVariant value(int field) const;
    void setValue(int field, const QVariant& value);
    const Row& currentRow() const { return m_current; }

    // Makes the row with that key current; position is where it stands. Used by the grid.
    void moveTo(int position, const QVariant& key);
    // Rows in key order after (or before) the row of key, skipping offset rows; a null key
    // means from the start (or end). Used by the grid's page cache.
    QVector<Row> rowsAfter(const QVariant& key, int offset, int limit) const;
    QVector<Row> rowsBefore(const QVariant& key, int offset, int limit) const;

  signals:
    // Everything may have changed: reread the table.
    void reset();
    // The rows were counted for the first time since the table opened.
    void counted(int count);
    void currentChanged(int position);
    void stateChanged(dataset::Table::State state);
    // A row appeared at position: the row being inserted.
    void rowInserted(int position);
    // The row at position was posted or cancelled; read it again from the current row.
    void rowChanged(int position);
    // The row at position is gone (deleted, or an insert cancelled).
    void rowRemoved(int position);

  private:
    void checkActive() const;
    void checkBrowseMode();
    void setState(State state);
    void setCurrent(const Row& row, int position);
    void setEmpty();
    bool neighboursFresh() const;
    void noteBatchRead(qint64 version);
    void forgetNeighbours();
    // Replace the batch after (or before) key, a null key reading from the start (or the end).
    void readAhead(const QVariant& after, int limit);
    void readBehind(const QVariant& before, int limit);
    // Keep a row passed over, dropping the furthest once the batch is full.
    void pushAhead(const Row& row);
    void pushBehind(const Row& row);
    void postInsert();
    void postEdit();
    void leaveEditing();

    QString m_alias;
    QString m_tableName;
    std::unique_ptr<SqlTable> m_sql; // while open

    State m_state = State::Inactive;
    Row m_current;
    QVector<QVariant> m_edit;
    QVector<bool> m_assigned; // which fields of m_edit were set
    // The rows next to the current one, read in batches so that walking or deleting from
    // either end costs no query per row; "complete" when the batch reached the table's end.
    std::deque<Row> m_ahead;
    std::deque<Row> m_behind;
    bool m_aheadComplete = false;
    bool m_behindComplete = false;
    qint64 m_version = -1; // SQLite's data_version when the batches were read
    int m_recNo = -1;
    int m_count = -1; // -1 until counted
    bool m_eof = true;
    bool m_bof = true;
    Row m_beforeInsert;
    int m_recNoBeforeInsert = -1;
};

} // namespace dataset
