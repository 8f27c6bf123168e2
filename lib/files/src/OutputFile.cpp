#include "files/OutputFile.h"

#include "DescriptorWriter.h"

#include <QRegularExpression>

#include <sys/stat.h>

#include <cerrno>

namespace files
{

namespace
{

// Written out in pieces this large: a report of a million rows is not a million system calls.
constexpr qsizetype kBuffered = 1 << 16;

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
    int descriptor = -1;
    if (m_replaced) {
        m_whole = std::make_unique<QSaveFile>(m_name);
        if (!m_whole->open(QIODevice::WriteOnly))
            return false;
        descriptor = m_whole->handle();
    } else {
        m_direct = std::make_unique<QFile>(m_name);
        const bool opened = m_stream >= 0 ? m_direct->open(m_stream, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
                                          : m_direct->open(QIODevice::WriteOnly);
        if (!opened)
            return false;
        descriptor = m_direct->handle();
    }
    // A direct one is written at each write, so that a device that refuses one (/dev/full) fails it.
    m_writer = std::make_unique<DescriptorWriter>(descriptor, m_whole ? kBuffered : 0);
    return true;
}

QIODevice& OutputFile::device()
{
    return *m_writer;
}

bool OutputFile::commit()
{
    if (!m_writer->drain())
        return false;
    if (m_whole)
        return m_whole->commit();
    m_direct->close();
    return m_direct->error() == QFileDevice::NoError;
}

QString OutputFile::errorString() const
{
    if (m_writer && m_writer->failed())
        return m_writer->errorString();
    if (m_whole)
        return m_whole->errorString();
    return m_direct ? m_direct->errorString() : QString();
}

} // namespace files
