#pragma once

#include <QString>

// The first page of the HTML help that comes with the program: the source tree's share/help
// when the program runs from its build tree, the installed one otherwise.
QString htmlHelpIndex();
