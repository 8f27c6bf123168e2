/*
 * Chooses between two help folders by where the running executable lies.
 */
#include "about/HelpLocation.h"

#include <QCoreApplication>
#include <QDir>

QString htmlHelpIndex()
{
    const QString program = QDir::cleanPath(QCoreApplication::applicationDirPath());
    const QString buildTree = QDir::cleanPath(QStringLiteral(SCANLET_BUILD_TREE));
    // The added slash keeps /a/build2 from passing as inside /a/build.
    const bool inBuildTree = program == buildTree || program.startsWith(buildTree + '/');
    return QDir(QString::fromUtf8(inBuildTree ? SCANLET_SOURCE_HELP : SCANLET_INSTALLED_HELP)).filePath("index.html");
}
