// Runs the built scanlet-cli for a test, and reads what the virtual scanner holds as the rows
// the tool stores for it.
#pragma once

#include "VirtualScanner.h"
#include "csp2/Records.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace testsupport
{

struct CliRun {
    int status = -1; // -1: it did not end by itself
    QByteArray out;
    QString err;
};

inline QString cliProgram()
{
    return qEnvironmentVariable("SCANLET_BINARY_DIR") + QStringLiteral("/tools/scanlet-cli/scanlet-cli");
}

// COM1 is com1 when given, and nothing else is mapped. The configuration folder is configHome, or
// none at all, so the user's port map and aliases play no part.
inline QProcessEnvironment cliEnvironment(const QString& com1 = {}, const QString& configHome = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("SCANLET_COM")))
            env.remove(name);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.isEmpty() ? QStringLiteral("/nonexistent") : configHome);
    if (!com1.isEmpty())
        env.insert(QStringLiteral("SCANLET_COM1"), com1);
    return env;
}

inline CliRun cli(const QStringList& args, const QString& com1 = {}, const QString& configHome = {})
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(com1, configHome));
    process.start(cliProgram(), args);
    if (!process.waitForFinished(30000))
        process.kill();
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// The row that the tool stores for a barcode line of the virtual scanner's memory or state
// ("SYMBOLOGY YYYY-MM-DDTHH:MM:SS DATA", with \xHH escapes).
inline QStringList rowOf(const QString& line)
{
    QByteArray data = line.section(QLatin1Char(' '), 2).toLatin1();
    QByteArray bytes;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '\\' && i + 1 < data.size() && data[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (data[i] == '\\' && i + 3 < data.size() && data[i + 1] == 'x') {
            bytes += static_cast<char>(data.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            bytes += data[i];
        }
    }
    const std::string_view name = csp2::symbologyName(line.section(QLatin1Char(' '), 0, 0).toInt());
    return {QString::fromLatin1(bytes), QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
            line.section(QLatin1Char(' '), 1, 1).replace(QLatin1Char('T'), QLatin1Char(' '))};
}

inline QList<QStringList> rowsOf(const QStringList& lines)
{
    QList<QStringList> rows;
    for (const QString& line : lines)
        rows << rowOf(line);
    return rows;
}

} // namespace testsupport
