/*
 * Gathers small writes in m_waiting and hands them to write(2) through writeOut(), which loops
 * until the system has taken all the bytes. The first failure sets m_failed and the error text,
 * and later writes and drains are then refused. Waiting bytes leave only with a later write or
 * drain(), so drain() must follow the last write.
 */
#include "DescriptorWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files
{

DescriptorWriter::DescriptorWriter(int descriptor, qsizetype bufferSize)
    : m_descriptor(descriptor), m_bufferSize(bufferSize)
{
    m_waiting.reserve(bufferSize);
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool DescriptorWriter::drain()
{
    if (m_failed)
        return false;
    const bool written = writeOut(m_waiting.constData(), m_waiting.size());
    m_waiting.clear();
    return written;
}

qint64 DescriptorWriter::writeData(const char* data, qint64 length)
{
    if (m_failed)
        return -1;
    // What waits goes out first, which keeps the bytes in order when a large write skips the
    // buffer below.
    if (m_waiting.size() + length > m_bufferSize && !drain())
        return -1;
    if (length >= m_bufferSize)
        return writeOut(data, length) ? length : -1;
    m_waiting.append(data, length);
    return length;
}

bool DescriptorWriter::writeOut(const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t written = ::write(m_descriptor, data, std::size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of something that writes nothing is a device that takes no more.
            setErrorString(QString::fromLocal8Bit(std::strerror(written < 0 ? errno : ENOSPC)));
            m_failed = true;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

} // namespace files
