#include "ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>

namespace dataset
{

void showError(QWidget* parent, const QString& message)
{
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), message);
}

} // namespace dataset
