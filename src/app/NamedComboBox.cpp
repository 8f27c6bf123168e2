/*
 * Gives the combo box an accessibility interface that reports its accessible name and its current
 * text separately, through a factory that the first box constructed installs for the whole
 * process.
 */
#include "app/NamedComboBox.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace
{

class NamedComboBoxAccessible : public QAccessibleWidget
{
  public:
    explicit NamedComboBoxAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* box = static_cast<const QComboBox*>(widget());
        // With no accessible name set, the request falls through to the base class's own naming.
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

// Asked for each class of a widget from its own up, so that boxes derived from this one are
// named the same way.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // The exact class name matters: text() and doAction() cast the widget to QComboBox unchecked.
    // Null leaves the object to Qt's other factories.
    if (className == QLatin1String("NamedComboBox") && object->isWidgetType())
        return new NamedComboBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent)
{
    // A static local is initialised once, so later boxes skip the installation.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}
