#include "DurableFile.h"

#include "Failure.h"

#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void writeDurably(const QString& file, const QByteArray& data)
{
    // QSaveFile syncs the temporary file before it renames it into place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw Failure(kCsvFailure, QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
    // The rename is on disk only once the folder that holds the name is.
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw Failure(kCsvFailure, QStringLiteral("%1 is written, but its folder cannot be synced to disk: %2")
                                       .arg(file, QString::fromLocal8Bit(std::strerror(error))));
}
