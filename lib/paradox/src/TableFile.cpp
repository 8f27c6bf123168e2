/*
 * Opens a table file once and reads it in two ways: read() gives the file's real bytes, while a
 * stdio stream built on fopencookie gives pxlib the same bytes with two header fields zeroed. Both
 * go through readInto(), which notes a file that has shrunk, and changed() adds a comparison with
 * the size and time taken in open().
 */
#include "TableFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace paradox
{

namespace
{

// Where the header keeps the record count (4 bytes) and the number of the first data block (2).
constexpr qint64 recordCountAt = 6, recordCountEnd = 10;
constexpr qint64 firstBlockAt = 14, firstBlockEnd = 16;

// Clears the part of a read that overlaps the field: 8 bytes read at 4, against 6 to 10, clear
// buffer[2] to buffer[5].
void zero(char* buffer, qint64 at, qint64 length, qint64 from, qint64 to)
{
    for (qint64 i = std::max(at, from); i < std::min(at + length, to); ++i)
        buffer[i - at] = 0;
}

} // namespace

TableFile::~TableFile()
{
    // The stream has no close function, so the descriptor is closed separately, after it.
    if (m_stream)
        std::fclose(m_stream);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TableFile::open(const QString& path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat status {
    };
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_size = status.st_size;
    m_modified = status.st_mtim;
    const cookie_io_functions_t functions{&TableFile::readStream, nullptr, &TableFile::seekStream, nullptr};
    // The stream keeps this pointer, so the object must stay where it is.
    m_stream = ::fopencookie(this, "r", functions);
    if (!m_stream) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

QByteArray TableFile::read(qint64 offset, qint64 length) const
{
    QByteArray bytes(length, Qt::Uninitialized);
    bytes.truncate(readInto(bytes.data(), offset, length));
    return bytes;
}

qint64 TableFile::readInto(char* buffer, qint64 offset, qint64 length) const
{
    qint64 got = 0;
    while (got < length) {
        // pread leaves the descriptor's position alone, so direct reads do not disturb the stream.
        const ssize_t read = ::pread(m_fd, buffer + got, size_t(length - got), off_t(offset + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += read;
    }
    // Reading past the original end is no sign of a cut.
    if (offset + got < std::min(offset + length, m_size))
        m_cutShort = true;
    return got;
}

bool TableFile::changed() const
{
    struct stat status {
    };
    return m_cutShort || ::fstat(m_fd, &status) != 0 || status.st_size != m_size ||
           status.st_mtim.tv_sec != m_modified.tv_sec || status.st_mtim.tv_nsec != m_modified.tv_nsec;
}

ssize_t TableFile::readStream(void* self, char* buffer, size_t size)
{
    auto* file = static_cast<TableFile*>(self);
    const qint64 got = file->readInto(buffer, file->m_at, qint64(size));
    zero(buffer, file->m_at, got, recordCountAt, recordCountEnd);
    zero(buffer, file->m_at, got, firstBlockAt, firstBlockEnd);
    file->m_at += got;
    return got;
}

int TableFile::seekStream(void* self, off64_t* offset, int whence)
{
    auto* file = static_cast<TableFile*>(self);
    const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->m_at : file->m_size;
    // A refused seek leaves the position unchanged.
    if (base + *offset < 0)
        return -1;
    file->m_at = base + *offset;
    *offset = file->m_at;
    return 0;
}

} // namespace paradox
