// Runs the built scanlet-db for a test, and the rows the import and backup tests store.
#pragma once

#include <QProcess>
#include <QStringList>

namespace testsupport
{

inline const QStringList rowA{"4006381333931", "EAN-13", "2026-12-01 08:30:00"};
inline const QStringList rowB{"CAFÉ-39", "Code 39", "2026-12-01 08:31:00"};
inline const QStringList rowC{"0012345678905", "UPC-A", "2026-12-02 23:59:59"};

struct ScanletDbRun {
    int status = -1; // -1: it did not end by itself
    QString out, err;
};

inline QString scanletDbProgram()
{
    return qEnvironmentVariable("SCANLET_BINARY_DIR") + QStringLiteral("/tools/scanlet-db/scanlet-db");
}

// With input on its standard input, which is closed after it.
inline ScanletDbRun scanletDb(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess tool;
    tool.start(scanletDbProgram(), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000))
        tool.kill();
    tool.waitForFinished();
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace testsupport
