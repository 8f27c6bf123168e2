/*
 * Tests the type bits of a mode with the S_IS macros, one kind after another; permission bits play
 * no part, and a mode that matches none gets a general answer.
 */
#include "files/FileKind.h"

#include <sys/stat.h>

namespace files
{

QString fileKind(mode_t mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a file of an unknown kind");
}

} // namespace files
