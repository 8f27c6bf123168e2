#pragma once

#include "dataset/DataSource.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QToolButton;

namespace dataset
{

class QueuedOnce;
class Table;

// The data navigator's standard buttons over its data source's table.
class DBNavigator : public QWidget
{
    Q_OBJECT
  public:
    enum class Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int buttonCount = 10;

    explicit DBNavigator(QWidget* parent = nullptr);
    ~DBNavigator() override;
    void setDataSource(DataSource* source);
    QToolButton* button(Button which) const { return m_buttons[static_cast<size_t>(which)]; }
    // The buttons in their order, First to Refresh: the navigator's place in a tab order.
    QToolButton* firstButton() const { return m_buttons.front(); }
    QToolButton* lastButton() const { return m_buttons.back(); }

  private:
    void bind();
    void click(Button which);
    void updateButtons();

    QPointer<DataSource> m_source;
    QPointer<Table> m_table;
    std::array<QToolButton*, buttonCount> m_buttons{};
    std::unique_ptr<QueuedOnce> m_buttonsUpdate;
};

} // namespace dataset
