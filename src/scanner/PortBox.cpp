/*
 * Keeps each port's device in an item role of its own, apart from the item text. Opening the list
 * looks the devices up, stores them in the items and widens the list to fit; the delegate then
 * joins name and device as it paints. The item text never changes, so a search for "COM1" still
 * finds its item.
 */
#include "scanner/PortBox.h"

#include "scanner/PortDevices.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QStyledItemDelegate>

#include <algorithm>

namespace
{

constexpr int DeviceRole = Qt::UserRole + 1;

class DeviceDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Must build the same text as shownText, which the list's width is measured from.
        if (const QString device = index.data(DeviceRole).toString(); !device.isEmpty())
            option->text += QStringLiteral(" \u2014 ") + device;
    }
};

// Qt names an editable combo box after its text on Linux, so a screen reader would announce
// "COM1"; the box is named as its label says, and its text is its value.
class PortBoxAccessible : public QAccessibleWidget
{
  public:
    explicit PortBoxAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* box = static_cast<const QComboBox*>(widget());
        if (t == QAccessible::Name && !box->accessibleName().isEmpty())
            return box->accessibleName();
        if (t == QAccessible::Value)
            return box->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString& actionName) override
    {
        if (actionName == showMenuAction())
            static_cast<QComboBox*>(widget())->showPopup();
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // Null for other classes lets Qt go on to its other accessibility factories.
    if (className == QLatin1String("PortBox") && object->isWidgetType())
        return new PortBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

PortBox::PortBox(QWidget* parent) : QComboBox(parent), m_lookup(&presentPortDevices)
{
    // Runs for the first box only; the one factory serves every PortBox in the process.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    view()->setItemDelegate(new DeviceDelegate(view()));
}

QString PortBox::shownText(int index) const
{
    const QString device = itemData(index, DeviceRole).toString();
    return device.isEmpty() ? itemText(index) : itemText(index) + QStringLiteral(" \u2014 ") + device;
}

void PortBox::showPopup()
{
    refreshDevices();
    QComboBox::showPopup();
}

void PortBox::refreshDevices()
{
    const QStringList devices = m_lookup ? m_lookup(count()) : QStringList();
    view()->ensurePolished();
    int widest = width();
    for (int i = 0; i < count(); ++i) {
        // Past the end of a short answer value() gives an empty text, which clears a device left
        // from an earlier opening.
        const QString device = devices.value(i);
        setItemData(i, device, DeviceRole);
        setItemData(i, device.isEmpty() ? QVariant() : QVariant(device), Qt::ToolTipRole);
        // The 32 pixels are room beside the text: in a box 120 wide, a text of 200 makes the list
        // 232. Starting from width() keeps the list at least as wide as the box.
        widest = std::max(widest, view()->fontMetrics().horizontalAdvance(shownText(i)) + 32);
    }
    view()->setMinimumWidth(widest);
}
