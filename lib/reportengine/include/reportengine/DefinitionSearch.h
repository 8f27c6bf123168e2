#pragma once

#include <QString>
#include <QStringList>

namespace reportengine
{

// The folders where bare definition names are looked for, in order: the current working
// directory, then the report folder that comes with the program (the source tree's
// share/reports when the program runs from its build tree, the installed one otherwise).
QStringList definitionSearchPath();

// The definition file that a name stands for. A name with a directory part is taken as it
// stands. Throws ReportError listing the places searched.
QString locateDefinition(const QString& name);

} // namespace reportengine
