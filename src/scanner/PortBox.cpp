/*
 * Every opening of the list looks the devices up again and stores them under DeviceRole, where the
 * delegate and shownText() both read them; the item texts themselves stay unchanged.
 */
#include "scanner/PortBox.h"

#include "scanner/PortDevices.h"

#include <QAbstractItemView>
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
        if (const QString device = index.data(DeviceRole).toString(); !device.isEmpty())
            option->text += QStringLiteral(" \u2014 ") + device;
    }
};

} // namespace

PortBox::PortBox(QWidget* parent) : NamedComboBox(parent), m_lookup(&presentPortDevices)
{
    // The view is the delegate's parent because setItemDelegate() takes no ownership.
    view()->setItemDelegate(new DeviceDelegate(view()));
}

QString PortBox::shownText(int index) const
{
    const QString device = itemData(index, DeviceRole).toString();
    return device.isEmpty() ? itemText(index) : itemText(index) + QStringLiteral(" \u2014 ") + device;
}

void PortBox::showPopup()
{
    // Must precede the base call, so the list opens with current devices and width.
    refreshDevices();
    QComboBox::showPopup();
}

void PortBox::refreshDevices()
{
    const QStringList devices = m_lookup ? m_lookup(count()) : QStringList();
    view()->ensurePolished();
    int widest = width();
    for (int i = 0; i < count(); ++i) {
        // value() gives an empty text past the list's end, so a short or missing answer clears old
        // devices.
        const QString device = devices.value(i);
        setItemData(i, device, DeviceRole);
        setItemData(i, device.isEmpty() ? QVariant() : QVariant(device), Qt::ToolTipRole);
        // With a box 100 wide, a text of 150 makes the list at least 182.
        widest = std::max(widest, view()->fontMetrics().horizontalAdvance(shownText(i)) + 32);
    }
    view()->setMinimumWidth(widest);
}
