#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>

namespace dataset
{

class RowCache;
struct Row;
class Table;

// The rows of a table for a view, read a page at a time by key and kept in a small cache, so
// a view over a million rows reads only what it shows. Follows every change the table makes.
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
    bool followingTable() const { return m_following > 0; }
    // Announces the rows deleted from the end of the table that are not yet announced. Runs of
    // such deletions (Erase all) reach the views as one removal at the next turn of the event
    // loop, because a view pays for every removal in proportion to its length.
    void sync();
    // Until the table is counted only its first page is shown; this counts it and shows all.
    bool provisional() const { return m_provisional; }
    void countRows();
    // How many pages of rows were read from the table so far.
    int pagesRead() const { return m_pagesRead; }

    static constexpr int pageRows = 128;
    static constexpr int cachedRows = 32 * pageRows;

  signals:
    // An edit the user made through a view failed; the text says why.
    void editFailed(const QString& message);

  private:
    void onReset();
    void onRowInserted(int position);
    void onRowChanged(int position);
    void onRowRemoved(int position);
    void onCounted(int count);
    int realRows() const;
    bool editingRow(int position) const;
    const Row* rowAt(int position) const;
    void readPage(int position) const;
    void updateIndicator();

    QPointer<Table> m_table;
    std::unique_ptr<RowCache> m_cache;
    int m_rowCount = 0;
    int m_columnCount = 0;
    int m_pendingRow = -1;
    int m_indicatorRow = -1;
    int m_following = 0;
    int m_tailRemovals = 0; // rows deleted from the end, still counted in m_rowCount
    bool m_syncQueued = false;
    bool m_indicatorQueued = false;
    bool m_provisional = false; // only the first page is known until the table is counted
    mutable int m_pagesRead = 0;
};

} // namespace dataset
