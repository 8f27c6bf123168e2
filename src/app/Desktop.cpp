#include "app/Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

void Desktop::beep()
{
    QApplication::beep();
}

void Desktop::openDocument(const QString& fileOrAddress)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(fileOrAddress));
}

void Desktop::startProgram(const QString& program, const QString& parameterText)
{
    QProcess::startDetached(program, QProcess::splitCommand(parameterText));
}
