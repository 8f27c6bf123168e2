#pragma once

#include <QAbstractProxyModel>

namespace dataset
{

// The part of a long table that the grid's view holds: a view keeps a few bytes and some work
// for every row it knows of, which ten million rows make slow and heavy. It passes on the rows
// from offset() on, up to about maxRows of them (the whole table when it is no longer), with
// every change within them; the grid moves it as the user scrolls.
class RowWindow : public QAbstractProxyModel
{
    Q_OBJECT
  public:
    RowWindow(int maxRows, QObject* parent);
    void setSourceModel(QAbstractItemModel* source) override;

    int offset() const { return m_offset; }
    int sourceRows() const;
    int maxRows() const { return m_maxRows; }
    void setMaxRows(int rows);
    // Shows maxRows rows from first on (fewer at the end): a reset of this model.
    void moveTo(int first);
    // Moves so that the row, with the shownRows the view has room for, stands in the middle.
    void centreOn(int row, int shownRows);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    void onAboutToBeReset();
    void onReset();
    void onRowsAboutToBeInserted(int first, int last);
    void onRowsInserted(int first, int last);
    void onRowsAboutToBeRemoved(int first, int last);
    void onRowsRemoved(int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void onHeaderDataChanged(Qt::Orientation orientation, int first, int last);
    void fitToSource();
    // A change left the window too long, or showing too little of a longer table.
    bool outOfShape() const;

    int m_maxRows;
    int m_offset = 0;
    int m_rows = 0;
    // What the change under way does to the window, between its two signals.
    int m_shift = 0;
    int m_changeInside = 0;
    bool m_resetting = false;
};

} // namespace dataset
