#pragma once

// Where a program finds the data Scanlet installs beside it.

#include "scanlet/folders.h"

#include <QCoreApplication>
#include <QDir>

namespace scanlet
{

// The installed folder, or the source tree's when the program runs from its build tree, so that
// a developer's edits show at once.
inline QString dataFolder(const char* installed, const char* source)
{
    const QString program = QDir::cleanPath(QCoreApplication::applicationDirPath());
    const QString buildTree = QDir::cleanPath(QStringLiteral(SCANLET_BUILD_TREE));
    if (program == buildTree || program.startsWith(buildTree + '/'))
        return QString::fromUtf8(source);
    return QString::fromUtf8(installed);
}

} // namespace scanlet
