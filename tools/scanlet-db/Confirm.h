#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

#include <unistd.h>

// Asks the question on out and reads the answer from standard input: y or yes goes on.
inline bool confirmed(const QString& question, QTextStream& out)
{
    out << question << " [y/N] " << Qt::flush;
    QFile in;
    const bool yes = [&] {
        if (!in.open(stdin, QIODevice::ReadOnly | QIODevice::Text))
            return false;
        const QString answer = QString::fromLocal8Bit(in.readLine()).trimmed().toLower();
        return answer == "y" || answer == "yes";
    }();
    // A terminal showed the answer and its line end; anything else did not.
    if (!::isatty(STDIN_FILENO))
        out << "\n";
    return yes;
}
