#include "reportengine/DefinitionSearch.h"

#include "reportengine/ReportError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace reportengine
{
namespace
{

// A program started from inside the build tree uses the definitions of the source tree, so a
// developer's edits show at once; an installed program uses the installed ones.
QString programReportFolder()
{
    const QString program = QDir::cleanPath(QCoreApplication::applicationDirPath());
    const QString buildTree = QDir::cleanPath(QStringLiteral(REPORTENGINE_BUILD_TREE));
    if (program == buildTree || program.startsWith(buildTree + '/'))
        return QStringLiteral(REPORTENGINE_SOURCE_REPORTS);
    return QStringLiteral(REPORTENGINE_INSTALLED_REPORTS);
}

} // namespace

QStringList definitionSearchPath()
{
    return {QDir::currentPath(), programReportFolder()};
}

QString locateDefinition(const QString& name)
{
    if (name.isEmpty())
        throw ReportError(QStringLiteral("No report definition file is named; set the report file name first."));
    if (name.contains('/') || QDir::isAbsolutePath(name)) {
        if (QFileInfo(name).isFile())
            return name;
        throw ReportError(QStringLiteral("The report definition \"%1\" does not exist.").arg(name));
    }
    const QStringList folders = definitionSearchPath();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    throw ReportError(QStringLiteral("The report definition \"%1\" was not found in %2. Put it in one of "
                                     "these folders or give its full path.")
                          .arg(name, folders.join(QStringLiteral(" or "))));
}

} // namespace reportengine
