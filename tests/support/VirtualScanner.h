// Starts the built virtual scanner (tools/cs1504-sim) for a test, gives its device path and
// reads its state file; the scanner is stopped when the object goes (or by stop()).
//
//     VirtualScanner scanner({"--generate", "5", "--no-pacing"});
//     QVERIFY2(scanner.start(), qPrintable(scanner.errorText()));
//     qputenv("SCANLET_COM1", scanner.devicePath().toLocal8Bit());
//     ...
//     QCOMPARE(scanner.state().number("erases"), 1);
//
// The binary is found under SCANLET_BINARY_DIR (set for every test by scanlet_add_test).
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

class VirtualScanner
{
  public:
    struct State {
        QMap<QString, QString> values; // device-id, software-version, clock, commands, bytes-sent...
        QStringList barcodes;          // "SYMBOLOGY YYYY-MM-DDTHH:MM:SS DATA", in memory order
        QString value(const QString& key) const { return values.value(key); }
        qint64 number(const QString& key) const { return values.value(key).toLongLong(); }
    };

    explicit VirtualScanner(QStringList args = {}) : m_args(std::move(args)) {}
    ~VirtualScanner() { stop(); }
    VirtualScanner(const VirtualScanner&) = delete;
    VirtualScanner& operator=(const VirtualScanner&) = delete;

    static QString programPath()
    {
        return qEnvironmentVariable("SCANLET_BINARY_DIR") + QStringLiteral("/tools/cs1504-sim/cs1504-sim");
    }

    // Starts the scanner and waits for its device path; false with errorText() on failure.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        if (!m_dir.isValid())
            return failed(QStringLiteral("no temporary directory"));
        m_process.setProgram(programPath());
        m_process.setArguments(QStringList{QStringLiteral("--state"), stateFile()} + m_args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(static_cast<int>(timeout.count())))
            return failed(QStringLiteral("cannot start %1: %2").arg(programPath(), m_process.errorString()));
        const QDeadlineTimer deadline(timeout);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return failed(QStringLiteral("the virtual scanner printed no device path: %1")
                                  .arg(QString::fromLocal8Bit(m_process.readAllStandardError())));
            m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
        m_devicePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return true;
    }

    // Closing its stdin ends it; SIGTERM, then SIGKILL, if it lingers.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.terminate();
            if (!m_process.waitForFinished(2000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
    }

    QString devicePath() const { return m_devicePath; }
    QString stateFile() const { return m_dir.filePath(QStringLiteral("state.txt")); }
    QString errorText() const { return m_error; }
    QString standardError() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
    QString directory() const { return m_dir.path(); }

    State state() const
    {
        State state;
        QFile file(stateFile());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return state;
        while (!file.atEnd()) {
            QString line = QString::fromLatin1(file.readLine());
            line.chop(line.endsWith(QLatin1Char('\n')) ? 1 : 0);
            if (line.startsWith(QLatin1Char('#')) || line.isEmpty())
                continue;
            const QString key = line.section(QLatin1Char(' '), 0, 0);
            const QString value = line.section(QLatin1Char(' '), 1);
            if (key == QLatin1String("barcode"))
                state.barcodes << value;
            else
                state.values.insert(key, value);
        }
        return state;
    }

  private:
    bool failed(const QString& text)
    {
        m_error = text;
        return false;
    }

    QStringList m_args;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_devicePath;
    QString m_error;
};
