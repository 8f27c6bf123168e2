#pragma once

#include <QString>

namespace dataset
{

// The commands that the program using the registry names for mending things, each as " lead
// command" for the end of a message, or empty when the program names none.
QString aliasCommandHint(const QString& lead, const QString& alias);
QString createTableHint(const QString& alias, const QString& tableFileName);

} // namespace dataset
