#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <deque>
#include <memory>
#include <optional>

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

// Keys above lower (or from lower on, when lowerIncluded) and below upper; a null bound leaves
// that end open.
struct KeyRange {
    QVariant lower;
    bool lowerIncluded = false;
    QVariant upper;
};

class BackgroundSurvey;
class Landmarks;
class QueuedOnce;
struct TableSurvey;

// A cursor over one SQL table reached through an alias. Rows are in key order; positions are
// 0-based. Moves never read more than a few rows, so tables of any size open and move at once.
// A big table opens with a guess at its length and is counted on a thread of its own; until the
// count arrives, positions far from the start are guesses too.
class Table : public QObject
{
    Q_OBJECT
  public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Table(QObject* parent = nullptr);
    ~Table() override;

    void setDatabaseName(const QString& alias);
    void setTableName(const QString& tableName);
    // Tables that look longer than this when they open are counted in the background; shorter
    // ones at once. Set before open().
    void setCountInBackgroundAbove(int rows) { m_countInBackgroundAbove = rows; }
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
    // The number of rows: exact once countKnown(), until then the guess the table opened with,
    // kept up to date with this cursor's own insertions and deletions.
    int recordCount();
    bool countKnown() const { return m_countExact; }
    bool isEmpty() { return recordCount() == 0; }
    bool onLastRow() const;
    // Position of the current row; recordCount() while a new row is being inserted; -1 if empty.
    int recNo() const { return m_recNo; }
    // The current row's value, or the row being edited.
    QVariant value(int field) const;
    void setValue(int field, const QVariant& value);
    const QVariant& currentKey() const { return m_current.key; }
    const Row& currentRow() const
    {
        readCurrentValues();
        return m_current;
    }

    // Makes the row with that key current; position is where it stands. Used by the grid.
    void moveTo(int position, const QVariant& key);
    // Rows in key order within range, read from its lower end (or from its upper end, skipping
    // offset rows there), returned in key order. Used by the grid's page cache.
    QVector<Row> rowsIn(const KeyRange& range, bool fromUpperEnd, int offset, int limit) const;
    // A row at or before position whose key is known, for a read to start from there rather than
    // skip every row from the start: exact once counted, a guess from the key's range before.
    struct Landmark {
        int position = 0;
        QVariant key;
    };
    std::optional<Landmark> landmarkAtOrBefore(int position) const;
    // Where the row with that key stands (or would stand).
    int positionOf(const QVariant& key) const;

  signals:
    // Everything may have changed: reread the table.
    void reset();
    // The count is exact now (at open for a short table, later for a long one); positions read
    // before it may have been guesses, so views read their rows again.
    void counted(int count);
    // Counting the table in the background failed; the text says why. The count stays a guess.
    void countFailed(const QString& message);
    void currentChanged(int position);
    void stateChanged(dataset::Table::State state);
    // A row appeared at position: the row being inserted.
    void rowInserted(int position);
    // The row at position was posted or cancelled; read it again from the current row.
    void rowChanged(int position);
    // The row at position is gone (deleted, or an insert cancelled).
    void rowRemoved(int position);
    // The connection to a database server was lost (the server restarted, say) and was made
    // again before the next operation; note says so, for a log.
    void reconnected(const QString& note);

  private:
    void checkActive() const;
    void checkBrowseMode();
    void setState(State state);
    void setCurrent(const Row& row, int position);
    void setEmpty();
    void readCurrentValues() const;
    // Counts the table, or guesses its length and has it counted in the background.
    void measure();
    void startBackgroundSurvey();
    void surveyArrived(int generation, const std::optional<TableSurvey>& survey, const QString& error);
    void adopt(const TableSurvey& survey);
    void adoptPendingSurvey();
    void stopBackgroundSurvey();
    // Another connection's commits show in this, read at most once per turn of the event loop.
    QVariant currentVersion();
    bool neighboursFresh();
    void noteBatchRead(const QVariant& version);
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
    // Its values are read the first time someone looks at them (see readCurrentValues).
    mutable Row m_current;
    QVector<QVariant> m_edit;
    QVector<bool> m_assigned; // which fields of m_edit were set
    // The rows next to the current one, read in batches so that walking or deleting from
    // either end costs no query per row; "complete" when the batch reached the table's end.
    // They hold keys alone until their values are needed.
    mutable std::deque<Row> m_ahead;
    std::deque<Row> m_behind;
    bool m_aheadComplete = false;
    bool m_behindComplete = false;
    QVariant m_version;     // the data version when the batches were read
    QVariant m_turnVersion; // the data version read in this turn of the event loop
    std::unique_ptr<QueuedOnce> m_forgetTurnVersion;
    int m_recNo = -1;
    int m_count = 0;
    bool m_countExact = false;
    int m_countInBackgroundAbove = 100000;
    QVariant m_firstKey, m_lastKey; // the ends as the table opened, for guessing positions
    std::unique_ptr<Landmarks> m_landmarks;
    std::unique_ptr<BackgroundSurvey> m_survey;
    std::unique_ptr<TableSurvey> m_pendingSurvey; // arrived while a row was being edited
    int m_surveyGeneration = 0;
    // Insertions and deletions made through this cursor: a count begun before one is stale.
    int m_movingWrites = 0;
    int m_movingWritesAtSurveyStart = 0;
    bool m_eof = true;
    bool m_bof = true;
    Row m_beforeInsert;
    int m_recNoBeforeInsert = -1;
};

} // namespace dataset
