/*
 * Finds report definition files by name. The search path is the current folder, then the program's
 * report folder if one was set; listing and locating both follow it, so they agree on which of two
 * files with one name counts.
 */
#include "reportengine/DefinitionSearch.h"

#include "Fail.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace reportengine
{
namespace
{

QString& programReportFolder()
{
    static QString folder;
    return folder;
}

} // namespace

void setProgramReportFolder(const QString& folder)
{
    programReportFolder() = folder;
}

QStringList definitionSearchPath()
{
    // Asked anew at each call, so a change of the working folder changes the search.
    QStringList folders{QDir::currentPath()};
    if (!programReportFolder().isEmpty())
        folders << programReportFolder();
    return folders;
}

QStringList availableDefinitions()
{
    // The map also sorts the result by file name. With orders.rpt in both folders, only the path
    // in the current folder is listed.
    QMap<QString, QString> found; // by name, the first folder's
    for (const QString& folder : definitionSearchPath())
        for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name))
            if (!found.contains(file.fileName()))
                found.insert(file.fileName(), file.filePath());
    return found.values();
}

QString locateDefinition(const QString& name)
{
    if (name.isEmpty())
        fail(QStringLiteral("No report definition file is named; set the report file name first."));
    // A name with a slash is a path and is not searched for: "sub/a.rpt" is looked up from the
    // current folder only.
    if (name.contains('/') || QDir::isAbsolutePath(name)) {
        if (QFileInfo(name).isFile())
            return name;
        fail(QStringLiteral("The report definition \"%1\" does not exist.").arg(name));
    }
    const QStringList folders = definitionSearchPath();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    fail(QStringLiteral("The report definition \"%1\" was not found in %2. Put it in one of "
                        "these folders or give its full path.")
             .arg(name, folders.join(QStringLiteral(" or "))));
}

} // namespace reportengine
