#pragma once

#include "app/NamedComboBox.h"

#include <QStringList>

#include <functional>

// The port box: its items stay COM1 ... COM16, and whichever stands for a device present shows
// that device beside its name in the list (and in its tooltip), looked up each time it opens.
class PortBox : public NamedComboBox
{
    Q_OBJECT
  public:
    // The device of each item, or an empty text; by default the scanner library's mapping.
    using DeviceLookup = std::function<QStringList(int count)>;

    explicit PortBox(QWidget* parent = nullptr);
    void setDeviceLookup(DeviceLookup lookup) { m_lookup = std::move(lookup); }
    void showPopup() override;

    // What the list shows for an item.
    QString shownText(int index) const;

  private:
    void refreshDevices();

    DeviceLookup m_lookup;
};
