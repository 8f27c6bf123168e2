/*
 * Checks with stat what kind of file a path leads to, and opens it only if that kind can be read
 * as a stream. Standard input is opened from its descriptor instead and skips the test of its
 * kind. Both ways end with an fstat of the open file, which fills opened for the caller.
 */
#include "InputFile.h"

#include "scanlet/Error.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace
{

QString kindOfFile(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a file");
}

bool isStandardInput(const struct stat& status)
{
    struct stat input {
    };
    // Equal device and inode numbers mean the same file: this lets /dev/stdin through when it
    // leads to a terminal, which would otherwise be refused as a device.
    return ::fstat(STDIN_FILENO, &input) == 0 && input.st_dev == status.st_dev && input.st_ino == status.st_ino;
}
} // namespace

void openInputFile(QFile& file, const QString& path, const QString& shown, const QString& command, struct stat& opened)
{
    const bool standardInput = path == QLatin1String("-");
    struct stat status {
    };
    if (standardInput ? ::fstat(STDIN_FILENO, &status) != 0 : ::stat(QFile::encodeName(path).constData(), &status) != 0)
        scanlet::fail(QStringLiteral("Cannot read %1: %2.").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
    if (!standardInput && !S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !isStandardInput(status))
        scanlet::fail(QStringLiteral("%1 is %2: %3 reads a regular file, a FIFO, or standard input (given as -).")
                          .arg(shown, kindOfFile(status), command));
    const bool open = standardInput ? file.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered)
                                    : (file.setFileName(path), file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    // Asks the open descriptor, not the path, so opened describes the file that will really be
    // read.
    if (!open || ::fstat(file.handle(), &opened) != 0)
        scanlet::fail(QStringLiteral("Cannot read %1: %2.").arg(shown, file.errorString()));
}
