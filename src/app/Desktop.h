#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The desktop services the tool calls and never examines: the default beep and the shell's
// "open" of a file, an address or a program. Tests substitute a recorder.
class Desktop
{
  public:
    virtual ~Desktop() = default;
    virtual void beep();
    // A document or web address, opened with the program the desktop associates with it.
    virtual void openDocument(const QString& fileOrAddress);
    // Whether the desktop has a program that opens files of this one's type.
    virtual bool hasViewerFor(const QString& file);
    // A program started on its own, not waited for; parameterText is its command-line tail.
    virtual void startProgram(const QString& program, const QString& parameterText);
    // Whether program is a file this user may run.
    virtual bool programExists(const QString& program);

    // How a command-line tail becomes the program's arguments: split at unquoted blanks,
    // double quotes grouping, as the program's own start-up code would split it. No shell.
    static QStringList argumentsOf(const QString& parameterText);
    // What openDocument opens: a file, relative names taken from the current directory, or
    // an address with a scheme.
    static QUrl urlOf(const QString& fileOrAddress);
};
