#pragma once

#include <QString>
#include <QStringList>

namespace reportengine
{

// The folder of the definitions that come with the program, searched after the working
// directory; set by the program before it runs a report (empty: none).
void setProgramReportFolder(const QString& folder);

// The folders where bare definition names are looked for, in order: the current working
// directory, then the program's report folder.
QStringList definitionSearchPath();

// The definition files of the search path by name, each as locateDefinition finds it, in the
// order of their names.
QStringList availableDefinitions();

// The definition file that a name stands for. A name with a directory part is taken as it
// stands. Throws ReportError listing the places searched.
QString locateDefinition(const QString& name);

} // namespace reportengine
