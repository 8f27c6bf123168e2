/*
 * Puts up the modal critical message box of this library's controls, captioned after the window
 * that holds the parent widget.
 */
#include "ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>

namespace dataset
{

QString boxCaption(QWidget* parent)
{
    // A null parent, or a window without a title, falls through to the application's display name.
    if (parent && !parent->window()->windowTitle().isEmpty())
        return parent->window()->windowTitle();
    return QApplication::applicationDisplayName();
}

void showError(QWidget* parent, const QString& message)
{
    QMessageBox::critical(parent, boxCaption(parent), message);
}

} // namespace dataset
