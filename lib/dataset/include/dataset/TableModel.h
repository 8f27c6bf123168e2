#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace dataset
{

class QueuedOnce;
class RowCache;
struct Row;
class Table;

// The rows of a table for a view, read a page at a time by key and kept in a small cache, so
// a view over millions of rows reads only what it shows. Each page is read from the nearest row
// whose key is known (a cached neighbour, an end, or one of the table's landmarks), never by
// skipping more than a few thousand rows. Follows every change the table makes.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    explicit TableModel(Table* table, QObject* parent = nullptr);
    ~TableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    Table* table() const { return m_table; }
    // The key of the row at position, reading its page if need be; null if there is none.
    QVariant keyAt(int position) const;
    // True while the model passes on a change the table made (not one the user asks for).
    bool relayingTableChange() const { return m_relaying; }
    // Announces the rows deleted from the end of the table that are not yet announced. Runs of
    // such deletions (a table emptied from its end) reach the views as one removal at the next
    // turn of the event loop, because a view pays for every removal in proportion to its length.
    void announceTailRemovals();
    // Likewise the rows appended after the first in one turn of the event loop (a download):
    // announces those not yet announced.
    void announceTailInsertions();
    // The table's length is still the guess it opened with: rows far from the start stand
    // where the guess puts them until the count arrives.
    bool estimated() const { return m_estimated; }
    // How many pages of rows were read from the table so far, for tests of its reading.
    int pagesRead() const { return m_pagesRead; }

    static constexpr int pageRows = 128;
    static constexpr int cachedRows = 32 * pageRows;

  signals:
    // An edit the user made through a view failed; the text says why.
    void editFailed(const QString& message);
    // Reading rows for the views failed; the text says why. Said once, at the next turn of the
    // event loop, until a read succeeds again or the table is read afresh.
    void readFailed(const QString& message);

  private:
    void onReset();
    void onRowInserted(int position);
    void onRowChanged(int position);
    void onRowRemoved(int position);
    void onCounted(int count);
    void onCountFailed(const QString& message);
    int storedRowsShown() const;
    bool editingRow(int position) const;
    const Row* rowAt(int position) const;
    void readPage(int position) const;
    void noteReadFailure(const std::exception& error) const;
    void updateIndicator();
    void repaintIndicator();
    void noteChanged(int position);
    void announceChanges();
    void announceChangesFrom(int position);

    QPointer<Table> m_table;
    std::unique_ptr<RowCache> m_cache;
    // The rows the views know of: the table's rows, a row being inserted, and rows deleted from
    // the end that are not yet announced (m_tailRemovals); less the rows appended that are not
    // yet announced (m_tailInsertions).
    int m_viewRows = 0;
    int m_columnCount = 0;
    int m_pendingRow = -1;
    int m_indicatorRow = -1;
    bool m_relaying = false;
    int m_tailRemovals = 0;
    int m_tailInsertions = 0;
    bool m_appendedThisTurn = false;
    int m_changedFirst = -1; // the rows changed since the views last heard, or -1
    int m_changedLast = -1;
    bool m_estimated = false; // the row count is the table's guess, refined once counted
    // The row a view's editor was opened on: if the count arrives meanwhile and rows move, the
    // edit still goes to that row.
    struct EditedRow {
        int position;
        QVariant key;
    };
    mutable std::optional<EditedRow> m_edited;
    std::unique_ptr<QueuedOnce> m_announceRemovals;
    std::unique_ptr<QueuedOnce> m_announceChanges;
    std::unique_ptr<QueuedOnce> m_announceInsertions;
    std::unique_ptr<QueuedOnce> m_indicatorUpdate;
    std::unique_ptr<QueuedOnce> m_readFailureReport;
    mutable bool m_readFailing = false;
    mutable QString m_readFailure;
    mutable int m_pagesRead = 0;
};

} // namespace dataset
