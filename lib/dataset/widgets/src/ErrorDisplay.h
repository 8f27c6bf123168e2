#pragma once

#include <QString>

class QWidget;

namespace dataset
{

// The controls' own error box, for failures of what the user asked them to do.
void showError(QWidget* parent, const QString& message);

} // namespace dataset
