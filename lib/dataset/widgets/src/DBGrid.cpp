#include "dataset/DBGrid.h"

#include "DataLink.h"
#include "ErrorDisplay.h"
#include "QueuedOnce.h"

#include "dataset/DataSource.h"
#include "dataset/Table.h"
#include "dataset/TableModel.h"

#include <QHeaderView>
#include <QScopedValueRollback>

#include <exception>

namespace dataset
{

// The table may move thousands of times in one handler; the grid catches up once, when the
// event loop next runs, as it would only repaint then anyway.
DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), m_follow(std::make_unique<QueuedOnce>(this, [this] { followTableNow(); }))
{
    QFont titles("Arial");
    titles.setPixelSize(11);
    horizontalHeader()->setFont(titles);
    // Fixed row heights keep moves and deletions cheap on tables of any length.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // One line a cell, as a grid of records reads; the last column takes the spare width.
    setWordWrap(false);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setFixedWidth(16);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource* source)
{
    linkDataSource(this, m_source, source, &DBGrid::bind);
}

void DBGrid::bind()
{
    TableModel* old = m_model;
    m_model = nullptr;
    Table* table = m_source ? m_source->dataSet() : nullptr;
    if (table) {
        m_model = new TableModel(table, this);
        connect(m_model, &TableModel::editFailed, this, [this](const QString& message) { showError(this, message); });
        connect(m_model, &TableModel::readFailed, this, [this](const QString& message) { showError(this, message); });
        connect(table, &Table::currentChanged, this, [this] { m_follow->request(); });
        connect(table, &Table::reset, this, [this] { m_follow->request(); });
    }
    setModel(m_model);
    delete old;
    if (m_model) {
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) { onViewCurrentChanged(current); });
        m_follow->runNow();
    }
}

void DBGrid::followTableNow()
{
    if (!m_model || !m_model->table())
        return;
    m_model->announceTailRemovals();
    const int position = m_model->table()->recNo();
    const QScopedValueRollback<bool> moving(m_movingToTable, true);
    if (position < 0 || position >= m_model->rowCount())
        selectionModel()->clearCurrentIndex();
    else if (currentIndex().row() != position)
        setCurrentIndex(m_model->index(position, std::max(0, currentIndex().column())));
}

void DBGrid::commitEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DBGrid::onViewCurrentChanged(const QModelIndex& current)
{
    if (m_movingToTable || !m_model || m_model->relayingTableChange() || !current.isValid())
        return;
    Table* table = m_model->table();
    if (!table || current.row() == table->recNo())
        return;
    try {
        table->moveTo(current.row(), m_model->keyAt(current.row()));
    } catch (const std::exception& error) {
        showError(this, QString::fromUtf8(error.what()));
    }
    m_follow->runNow();
}

} // namespace dataset
