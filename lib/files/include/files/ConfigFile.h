// A settings file read whole: only a regular file, and only up to a size that no real settings
// file reaches, so a FIFO, a device or a link to /dev/zero can neither hang nor fill the memory.
#pragma once

#include <QByteArray>
#include <QString>

namespace files
{

inline constexpr qint64 kConfigFileLimit = 64 * 1024;

struct ConfigRead {
    enum class Status {
        Read,    // bytes holds the whole file
        Missing, // nothing is there (a dangling link included)
        Refused, // problem says why, naming the file
    };
    Status status = Status::Missing;
    QByteArray bytes;
    QString problem;
};

ConfigRead readConfigFile(const QString& path, qint64 limit = kConfigFileLimit);

} // namespace files
