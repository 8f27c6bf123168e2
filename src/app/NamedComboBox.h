#pragma once

#include <QComboBox>

// A combo box that a screen reader announces by its accessible name, as its label says, with
// its text as its value: Qt names a combo box after its text on Linux, so "Type" would be heard
// as "All types", and the port box as "COM1".
class NamedComboBox : public QComboBox
{
    Q_OBJECT
  public:
    explicit NamedComboBox(QWidget* parent = nullptr);
};
