#pragma once

#include <QStringList>
#include <QTextStream>

// scanlet-db's commands: arguments as on the command line (without the program name).
// Returns the exit status.
int runScanletDb(const QStringList& arguments, QTextStream& out, QTextStream& err);
