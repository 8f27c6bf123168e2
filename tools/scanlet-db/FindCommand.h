#pragma once

#include "scanlet/BarcodeSearch.h"

#include <QString>
#include <QTextStream>

enum class FindFormat { Tabs, Csv };

// Prints the rows of the alias's table that the search matches, in its order (tab-separated,
// or CSV with a heading row), and their count on err. Returns 0 when rows match, 1 when none
// do. Throws DatabaseError.
int findCommand(const QString& alias, const QString& tableFile, const scanlet::BarcodeSearch& search, FindFormat format,
                QTextStream& out, QTextStream& err);
