#pragma once

#include <QString>

class QWidget;

namespace dataset
{

// The caption of the controls' own boxes: the title of the window they sit in, so that they
// read as that window's, as the host's own boxes do.
QString boxCaption(QWidget* parent);

// The controls' own error box, for failures of what the user asked them to do.
void showError(QWidget* parent, const QString& message);

} // namespace dataset
