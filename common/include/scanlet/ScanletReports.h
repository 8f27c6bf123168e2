#pragma once

// For the programs that run reports: where Scanlet's report definitions are.

#include "scanlet/folders.h"

#include "reportengine/DefinitionSearch.h"

#include <QCoreApplication>
#include <QDir>

namespace scanlet
{

// The installed report folder (cmake/Install.cmake puts share/reports there), or the source
// tree's when the program runs from its build tree, so that a developer's edits show at once.
inline QString reportFolder()
{
    const QString program = QDir::cleanPath(QCoreApplication::applicationDirPath());
    const QString buildTree = QDir::cleanPath(QStringLiteral(SCANLET_BUILD_TREE));
    if (program == buildTree || program.startsWith(buildTree + '/'))
        return QStringLiteral(SCANLET_SOURCE_REPORTS);
    return QStringLiteral(SCANLET_INSTALLED_REPORTS);
}

inline void useScanletReportFolder()
{
    reportengine::setProgramReportFolder(reportFolder());
}

} // namespace scanlet
