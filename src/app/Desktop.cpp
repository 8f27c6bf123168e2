/*
 * Passes documents, programs and the beep on to Qt and the desktop, reporting no failure to the
 * caller when an open or a start does not succeed.
 */
#include "app/Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

void Desktop::beep()
{
    QApplication::beep();
}

void Desktop::openDocument(const QString& fileOrAddress)
{
    const QUrl url = urlOf(fileOrAddress);
    // A missing file has nothing to open; the platform would only print a warning about it.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return;
    QDesktopServices::openUrl(url);
}

bool Desktop::hasViewerFor(const QString& file)
{
    const QString type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    // Also false when xdg-mime could not be started, so a system without it counts as having no
    // viewer. The call blocks for up to three seconds; after the kill, the second wait lets the
    // process end before query is destroyed.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

void Desktop::startProgram(const QString& program, const QString& parameterText)
{
    QProcess::startDetached(program, argumentsOf(parameterText));
}

bool Desktop::programExists(const QString& program)
{
    // A directory usually has its execute bit set too, hence isFile. A bare name is looked up in
    // the current directory, not in PATH.
    const QFileInfo file(program);
    return file.isFile() && file.isExecutable();
}

QStringList Desktop::argumentsOf(const QString& parameterText)
{
    return QProcess::splitCommand(parameterText);
}

QUrl Desktop::urlOf(const QString& fileOrAddress)
{
    return QUrl::fromUserInput(fileOrAddress, QDir::currentPath(), QUrl::AssumeLocalFile);
}
