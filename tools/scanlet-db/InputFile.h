#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// Opens a file to import from: a regular file or a FIFO, or standard input (-, or a name of it
// such as /dev/stdin). It is streamed, never held whole: a device such as /dev/zero has no end
// and is refused before it is opened (opening a serial port would raise its lines). shown is
// how messages name it, command the command that reads it ("scanlet-db import"); what the file
// was when opened lands in opened. Throws scanlet::Error.
void openInputFile(QFile& file, const QString& path, const QString& shown, const QString& command, struct stat& opened);
