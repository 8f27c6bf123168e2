#pragma once

#include <QByteArray>
#include <QString>

// Writes data to file. A regular file (or a new one) is on disk under its name once this
// returns: a temporary file beside it is written and synced, renamed over it, and the folder is
// synced; an older file of that name is kept if it cannot be. Anything else that is there (a
// FIFO, a terminal, /dev/null) and standard output ("-", /dev/stdout) is written where it
// stands, never replaced, and proves nothing kept. Throws Failure (kCsvFailure) saying why.
void writeDurably(const QString& file, const QByteArray& data);

// Whether writeDurably(file) leaves the data on disk under that name: a regular file or a new one.
bool keepsWhatIsWritten(const QString& file);

// Whether the name stands for standard output.
bool isStandardOutput(const QString& file);
