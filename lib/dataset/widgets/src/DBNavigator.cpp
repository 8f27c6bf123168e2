/*
 * Builds a row of tool buttons that call the matching methods of the bound table and are enabled
 * according to its state. The table's signals ask for a queued update, while binding and clicking
 * refresh the buttons at once. A button's number ties the parts together: the Button enum, the
 * looks table, m_buttons and the enabled list in updateButtons must all keep the same order.
 */
#include "dataset/DBNavigator.h"

#include "DataLink.h"
#include "ErrorDisplay.h"
#include "QueuedOnce.h"

#include "dataset/DataSource.h"
#include "dataset/Table.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QToolButton>

#include <exception>

namespace dataset
{

namespace
{

struct ButtonLook {
    const char* name;
    const char* glyph; // UTF-8, drawn with glyphs that common Linux fonts have
    const char* hint;
};

// Indexed by the value of Button, so an entry moved here without the enum would put the wrong
// glyph and hint on an action. The name also serves as object name and accessible name.
constexpr std::array<ButtonLook, DBNavigator::buttonCount> looks{{
    {"First", "|\u25C0", "First record"},
    {"Prior", "\u25C0", "Prior record"},
    {"Next", "\u25B6", "Next record"},
    {"Last", "\u25B6|", "Last record"},
    {"Insert", "+", "Insert record"},
    {"Delete", "\u2212", "Delete record"},
    {"Edit", "\u25B2", "Edit record"},
    {"Post", "\u2713", "Post edit"},
    {"Cancel", "\u2717", "Cancel edit"},
    {"Refresh", "\u21BB", "Refresh data"},
}};

} // namespace

// A bulk load inserts and posts thousands of rows in one handler, each move toggling half
// the buttons; they are only seen once the event loop runs, so they catch up then, once.
DBNavigator::DBNavigator(QWidget* parent)
    : QWidget(parent), m_buttonsUpdate(std::make_unique<QueuedOnce>(this, [this] { updateButtons(); }))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < buttonCount; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(looks[static_cast<size_t>(i)].name);
        button->setText(QString::fromUtf8(looks[static_cast<size_t>(i)].glyph));
        button->setToolTip(looks[static_cast<size_t>(i)].hint);
        // The glyph says nothing to a screen reader; the button's name does.
        button->setAccessibleName(looks[static_cast<size_t>(i)].name);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Reached by Tab, but a click leaves the focus where it was (on the grid, say).
        button->setFocusPolicy(Qt::TabFocus);
        const auto which = static_cast<Button>(i);
        connect(button, &QToolButton::clicked, this, [this, which] { click(which); });
        layout->addWidget(button);
        // Chains each button to the one stored in the previous pass, so Tab runs from First to
        // Refresh.
        if (i > 0)
            setTabOrder(m_buttons[static_cast<size_t>(i - 1)], button);
        m_buttons[static_cast<size_t>(i)] = button;
    }
    // No table is bound yet, so this disables every button.
    updateButtons();
}

DBNavigator::~DBNavigator() = default;

void DBNavigator::setDataSource(DataSource* source)
{
    linkDataSource(this, m_source, source, &DBNavigator::bind);
}

void DBNavigator::bind()
{
    // Cuts the former table's signals first, so that it can no longer trigger updates once another
    // is bound.
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = m_source ? m_source->dataSet() : nullptr;
    if (m_table) {
        const auto follow = [this] { m_buttonsUpdate->request(); };
        connect(m_table, &Table::currentChanged, this, follow);
        connect(m_table, &Table::stateChanged, this, follow);
        connect(m_table, &Table::reset, this, follow);
    }
    m_buttonsUpdate->runNow();
}

void DBNavigator::updateButtons()
{
    // A missing or inactive table disables everything. An active one without a current row, and
    // not being edited, leaves only Insert and Refresh.
    Table* t = m_table;
    const bool active = t && t->active();
    const bool editing = active && (t->state() == Table::State::Edit || t->state() == Table::State::Insert);
    const bool hasRow = active && t->recNo() >= 0;
    // While a record is being edited, moving stays possible even at the ends: on row 0, First and
    // Prior are off when browsing but on when editing. The same goes for Next and Last on the last
    // row.
    const bool canGoUp = hasRow && (editing || t->recNo() > 0);
    const bool canGoDown = hasRow && (editing || !t->onLastRow());
    // Listed in the order of Button, First to Refresh.
    const std::array<bool, buttonCount> enabled{
        canGoUp, canGoUp, canGoDown, canGoDown, active, hasRow, hasRow && !editing, editing, editing, active,
    };
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setEnabled(enabled[i]);
}

void DBNavigator::click(Button which)
{
    Table* t = m_table;
    if (!t)
        return;
    try {
        switch (which) {
        case Button::First:
            t->First();
            break;
        case Button::Prior:
            t->Prior();
            break;
        case Button::Next:
            t->Next();
            break;
        case Button::Last:
            t->Last();
            break;
        case Button::Insert:
            t->Insert();
            break;
        case Button::Delete:
            // Ok is the default, so Enter confirms; any other answer leaves the record alone.
            if (QMessageBox::question(this, boxCaption(this), "Delete record?", QMessageBox::Ok | QMessageBox::Cancel,
                                      QMessageBox::Ok) == QMessageBox::Ok)
                t->Delete();
            break;
        case Button::Edit:
            t->Edit();
            break;
        case Button::Post:
            t->Post();
            break;
        case Button::Cancel:
            t->Cancel();
            break;
        case Button::Refresh:
            t->Refresh();
            break;
        }
    } catch (const std::exception& error) {
        // An exception must not leave a slot and pass through Qt's event loop, so a failed action
        // ends as a message.
        showError(this, QString::fromUtf8(error.what()));
    }
    // Reached after success and failure alike, so the buttons show the state the table ended up in
    // without waiting for the queued update.
    m_buttonsUpdate->runNow();
}

} // namespace dataset
