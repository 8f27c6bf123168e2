/*
 * Opens a settings file, checks through the open descriptor that it is a regular file within the
 * limit, then reads it to its end. The checks and the read share one descriptor, so a path that is
 * renamed or relinked in between cannot swap the file. A file that is not there gives a default
 * ConfigRead, whose status is Missing; other failures go through refused() with a message.
 */
#include "files/ConfigFile.h"

#include "files/FileKind.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files
{

namespace
{

QString sizeText(qint64 limit)
{
    // Picks the largest unit that divides the limit exactly: 65536 gives "64 KiB", while 1536
    // gives "1536 bytes".
    if (limit % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(limit / (1024 * 1024));
    return limit % 1024 == 0 ? QStringLiteral("%1 KiB").arg(limit / 1024) : QStringLiteral("%1 bytes").arg(limit);
}

ConfigRead refused(const QString& problem)
{
    return {ConfigRead::Status::Refused, {}, problem};
}

// Closes the descriptor however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

ConfigRead readConfigFile(const QString& path, qint64 limit)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT)
            return {};
        return refused(QStringLiteral("Cannot read %1: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat info {
    };
    if (::fstat(file.fd, &info) != 0)
        return refused(QStringLiteral("Cannot read %1: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(info.st_mode))
        return refused(
            QStringLiteral("%1 is %2, not a regular file, so it is not read.").arg(path, fileKind(info.st_mode)));
    const QString tooLarge = QStringLiteral("%1 is larger than %2, more than such a file needs, so it is not read.")
                                 .arg(path, sizeText(limit));
    // Only a first check that spares the read: st_size can be 0 for files under /proc, so the
    // bytes counted below decide.
    if (info.st_size > limit)
        return refused(tooLarge);
    ConfigRead read{ConfigRead::Status::Read, {}, {}};
    // One byte above the limit: a file of exactly limit bytes fits, and a longer one gives itself
    // away by filling the extra byte.
    read.bytes.resize(limit + 1);
    qint64 used = 0;
    while (used <= limit) {
        const ssize_t got = ::read(file.fd, read.bytes.data() + used, static_cast<size_t>(limit + 1 - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refused(
                QStringLiteral("Cannot read %1: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (got == 0)
            break;
        used += got;
    }
    if (used > limit) // it grew while it was read
        return refused(tooLarge);
    read.bytes.resize(used);
    return read;
}

} // namespace files
