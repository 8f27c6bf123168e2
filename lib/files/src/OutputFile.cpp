#include "files/OutputFile.h"

#include <QRegularExpression>

#include <sys/stat.h>

#include <cerrno>

namespace files
{

namespace
{

// The descriptor that a name for one of the process's own streams stands for, or -1. Opening
// /dev/stdout by its name would open its file afresh, and truncate a file that the shell opened
// for appending.
int streamOf(const QString& name)
{
    if (name == QLatin1String("-") || name == QLatin1String("/dev/stdout"))
        return 1;
    if (name == QLatin1String("/dev/stderr"))
        return 2;
    static const QRegularExpression descriptor(QStringLiteral("^/(?:dev|proc/self)/fd/(\\d{1,4})$"));
    if (const auto match = descriptor.match(name); match.hasMatch())
        return match.captured(1).toInt();
    return -1;
}

} // namespace

OutputFile::OutputFile(const QString& name) : m_name(name), m_stream(streamOf(name))
{
    if (m_stream < 0) {
        struct stat info {
        };
        m_replaced = ::stat(QFile::encodeName(name).constData(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
    }
}

OutputFile::~OutputFile() = default;

QString OutputFile::displayName() const
{
    return m_name == QLatin1String("-") ? QStringLiteral("standard output") : m_name;
}

bool OutputFile::open()
{
    if (m_replaced) {
        m_whole = std::make_unique<QSaveFile>(m_name);
        return m_whole->open(QIODevice::WriteOnly);
    }
    m_direct = std::make_unique<QFile>();
    // Unbuffered, so that a device that refuses a write (/dev/full) fails that write.
    if (m_stream >= 0)
        return m_direct->open(m_stream, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    m_direct->setFileName(m_name);
    return m_direct->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QIODevice& OutputFile::device()
{
    if (m_whole)
        return *m_whole;
    return *m_direct;
}

bool OutputFile::commit()
{
    if (m_whole)
        return m_whole->commit();
    const bool flushed = m_direct->flush() && m_direct->error() == QFileDevice::NoError;
    m_direct->close();
    return flushed && m_direct->error() == QFileDevice::NoError;
}

QString OutputFile::errorString() const
{
    if (m_whole)
        return m_whole->errorString();
    return m_direct ? m_direct->errorString() : QString();
}

} // namespace files
