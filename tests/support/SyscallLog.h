// The system calls of a program as strace -f -y wrote them, one a line, each descriptor followed
// by its path in angle brackets: write(7</dev/pts/3>, "\2\2\0`\321", 5) = 5.
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace testsupport
{

class SyscallLog
{
  public:
    explicit SyscallLog(const QString& file)
    {
        QFile log(file);
        if (log.open(QIODevice::ReadOnly))
            m_calls = QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'));
    }

    // The index of the last call before end that matches pattern; -1 when none does.
    qsizetype last(const QString& pattern, qsizetype end = -1) const
    {
        const QRegularExpression re(pattern);
        for (qsizetype i = (end < 0 ? m_calls.size() : std::min(end, m_calls.size())) - 1; i >= 0; --i)
            if (re.match(m_calls[i]).hasMatch())
                return i;
        return -1;
    }

    // Patterns for the calls a test looks for.
    static QString syncOf(const QString& path) { return "(fsync|fdatasync)\\(\\d+<" + escaped(path) + ">"; }
    static QString syncUnder(const QString& folder)
    {
        return "(fsync|fdatasync)\\(\\d+<" + escaped(folder) + "/[^>]+>";
    }
    static QString writeTo(const QString& path) { return "write(64)?\\(\\d+<" + escaped(path) + ">"; }
    // A link or rename that gave path its content.
    static QString placed(const QString& path) { return "(linkat|rename)\\(.*\"" + escaped(path) + "\".*\\) = 0"; }
    // A frame with this command byte written to a pseudo-terminal.
    static QString command(int code)
    {
        return QStringLiteral("write\\(\\d+</dev/pts/\\d+>, \"\\\\%1\\\\2\\\\0").arg(code);
    }

  private:
    static QString escaped(const QString& path) { return QRegularExpression::escape(path); }
    QStringList m_calls;
};

} // namespace testsupport
