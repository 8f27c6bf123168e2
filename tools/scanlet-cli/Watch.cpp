#include "Watch.h"

#include "DockingHook.h"
#include "Failure.h"
#include "ScannerFacts.h"

#include "csp2/Context.h"
#include "scanlet/StopSignals.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdio>

namespace
{

using Clock = std::chrono::steady_clock;

// How often the port is looked at. A probe that nobody answers takes a wake-up's wait (1 s),
// so a scanner put into its cradle answers the next probe, within about two seconds.
constexpr auto kPeriod = std::chrono::seconds(1);
// A docked scanner that sleeps may miss a wake-up or two; it has left only once it misses as
// many in a row as a call of the library sends before it gives up.
constexpr int kSilentProbesToLeave = csp2::wire::kWakeAttempts;
// A docking that failed is tried again after these pauses while the scanner still answers, so
// that a moment's fault on the line (a scanner not yet seated, noise) does not leave it unread;
// after the last, a fault that stays is left until the scanner leaves.
constexpr std::array kRetryPauses{std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8)};
constexpr int kTries = static_cast<int>(kRetryPauses.size()) + 1;

enum class Probe { Absent, Busy, Refused, Silent, Answers };

void note(const QString& line)
{
    std::fprintf(stderr, "scanlet-cli watch: %s\n", qPrintable(line));
    std::fflush(stderr);
}

void logLine(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Watcher
{
  public:
    Watcher(const Library& lib, const WatchRequest& request) : m_lib(lib), m_request(request) {}

    int run()
    {
        note(QStringLiteral("watching %1; stop with Ctrl-C or SIGTERM").arg(m_request.portName));
        while (!scanlet::StopSignals::requested()) {
            const auto start = Clock::now();
            step(probe());
            // Between probes the port is free for another program, the window say.
            csp2::library().closePort();
            pauseUntil(start + kPeriod);
        }
        note(QStringLiteral("stopped"));
        return kOk;
    }

  private:
    // One wake-up, one clock read: cheap, changes nothing, and tells whether a scanner answers.
    Probe probe()
    {
        m_probedId.clear();
        const int32_t opened = m_lib.openPort(m_request.portIndex);
        m_reason = QString::fromUtf8(csp2LastErrorText());
        if (opened == Csp2ErrNoSuchDevice)
            return Probe::Absent;
        if (opened == Csp2ErrDeviceBusy)
            return Probe::Busy;
        if (opened < 0)
            return Probe::Refused;
        csp2::Timeouts& timeouts = csp2::library().timeouts();
        const int attempts = timeouts.wakeAttempts;
        timeouts.wakeAttempts = 1;
        unsigned char clock[6] = {};
        const int32_t result = m_lib.readClock(clock);
        timeouts.wakeAttempts = attempts;
        m_reason = QString::fromUtf8(csp2LastErrorText()); // asking for the identity says its own
        // The wake-up's answer leaves the scanner's identity, even if the clock read then fails.
        try {
            m_probedId = readDeviceId(m_lib);
        } catch (const Failure&) {
            // no wake-up was answered
        }
        if (result == Csp2ErrIo)
            return Probe::Absent;
        if (result == Csp2ErrNoAnswer && m_probedId.isEmpty())
            return Probe::Silent;
        // Even a garbled answer is a scanner; the download will say what is wrong with the line.
        return Probe::Answers;
    }

    void step(Probe probe)
    {
        switch (probe) {
        case Probe::Absent:
            leave(QStringLiteral("the device is gone"));
            once(QStringLiteral("waiting for %1: %2").arg(m_request.portName, m_reason));
            break;
        case Probe::Busy:
            once(QStringLiteral("%1 is busy, trying again every second: %2").arg(m_request.portName, m_reason));
            break;
        case Probe::Refused:
            once(
                QStringLiteral("%1 cannot be opened, trying again every second: %2").arg(m_request.portName, m_reason));
            break;
        case Probe::Silent:
            if (m_docked && ++m_silentProbes >= kSilentProbesToLeave)
                leave(QStringLiteral("it stopped answering"));
            once(QStringLiteral("%1 is open; no scanner answers yet").arg(m_request.portName));
            break;
        case Probe::Answers:
            m_silentProbes = 0;
            // Another scanner in the same place between two looks is a docking of its own.
            if (m_docked && !m_probedId.isEmpty() && !m_dockedId.isEmpty() && m_probedId != m_dockedId)
                leave(QStringLiteral("another scanner answers"));
            if (!m_docked) {
                m_docked = true;
                m_tries = 0;
                once({});
                dock();
            } else if (m_retry && Clock::now() >= m_retryAt) {
                dock();
            }
            break;
        }
    }

    void leave(const QString& why)
    {
        if (m_docked)
            note(QStringLiteral("the scanner left %1: %2").arg(m_request.portName, why));
        m_docked = false;
        m_retry = false;
        m_silentProbes = 0;
    }

    // Says a state once, not every second.
    void once(const QString& line)
    {
        if (line != m_lastNote && !line.isEmpty())
            note(line);
        m_lastNote = line;
    }

    void dock()
    {
        const QDateTime now = QDateTime::currentDateTime();
        DownloadRequest request = m_request.each;
        request.port = m_request.portName;
        DownloadReport report;
        QString deviceId = m_probedId.isEmpty() ? QStringLiteral("?") : m_probedId;
        QString result;
        int status = kOk;
        try {
            if (!m_request.csvFolder.isEmpty()) {
                request.csvFile = QDir(m_request.csvFolder)
                                      .filePath(QStringLiteral("scanlet-%1-%2.csv")
                                                    .arg(deviceId, now.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
            }
            download(m_lib, request, report);
            result = describe(request, report);
        } catch (const Failure& failure) {
            status = failure.status();
            result = QStringLiteral("failed (exit status %1): %2").arg(failure.status()).arg(failure.message());
        } catch (const std::exception& error) {
            status = kOtherFailure;
            result = QStringLiteral("failed: %1").arg(QString::fromUtf8(error.what()));
        }
        if (report.memory)
            deviceId = report.memory->deviceId;
        m_dockedId = deviceId == QLatin1String("?") ? QString() : deviceId;
        const QString count = report.memory ? QStringLiteral("%1 barcodes").arg(report.memory->rows.size())
                                            : QStringLiteral("? barcodes");
        m_retry = false;
        if (status != kOk)
            result += retryNote(request, report);
        logLine(QStringLiteral("%1 %2 device %3: %4, %5")
                    .arg(now.toString(Qt::ISODate), m_request.portName, deviceId, count, result));
        if (!m_request.exec.isEmpty())
            note(runAfterDocking(m_request.exec,
                                 {report.historyKey.toString(), report.stored.added, m_dockedId, m_request.portName,
                                  QFileInfo::exists(request.csvFile) ? request.csvFile : QString(), status},
                                 m_request.execTimeLimit));
    }

    // Plans the next try of a failed docking, and says what it planned.
    QString retryNote(const DownloadRequest& request, const DownloadReport& report)
    {
        ++m_tries;
        if (scanlet::StopSignals::requested())
            return {};
        // A new try stores again what this one stored; only a table that leaves out the rows
        // it holds takes that, and a CSV file written is a second file of the same barcodes.
        const bool wroteCsv = !request.csvFile.isEmpty() && QFileInfo::exists(request.csvFile);
        if (wroteCsv || (report.stored.added > 0 && request.duplicates != dataset::RowAppender::Duplicates::Skip))
            return QStringLiteral("; not tried again: its barcodes are stored already, and a new try would store "
                                  "them twice");
        if (m_tries >= kTries)
            return QStringLiteral("; tried %1 times: not again until the scanner leaves").arg(m_tries);
        const auto pause = kRetryPauses[static_cast<std::size_t>(m_tries - 1)];
        m_retry = true;
        m_retryAt = Clock::now() + pause;
        return QStringLiteral("; trying again in %1 s (try %2 of %3)").arg(pause.count()).arg(m_tries + 1).arg(kTries);
    }

    static QString describe(const DownloadRequest& request, const DownloadReport& report)
    {
        QStringList parts;
        if (!request.alias.isEmpty())
            parts << QStringLiteral("stored %1 in \"%2\" (%3 already there)")
                         .arg(report.stored.added)
                         .arg(request.alias)
                         .arg(report.stored.skipped);
        if (!request.csvFile.isEmpty())
            parts << QStringLiteral("written to %1").arg(request.csvFile);
        if (report.erased)
            parts << QStringLiteral("erased");
        if (report.memory && report.memory->invalidStamps)
            parts << QStringLiteral("%1 with an invalid time stamp").arg(report.memory->invalidStamps);
        return parts.join(QStringLiteral(", "));
    }

    const Library& m_lib;
    const WatchRequest& m_request;
    bool m_docked = false;
    QString m_probedId; // the identity that the last probe's wake-up read, if any
    QString m_reason;   // why the last probe's open or clock read failed
    QString m_dockedId; // the docked scanner's
    int m_silentProbes = 0;
    int m_tries = 0;               // of the docked scanner's download
    bool m_retry = false;          // a failed try is to be followed by another
    Clock::time_point m_retryAt{}; // not before then
    QString m_lastNote;
};

} // namespace

void pauseUntil(std::chrono::steady_clock::time_point deadline)
{
    while (!scanlet::StopSignals::requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        pollfd fd{scanlet::StopSignals::descriptor(), POLLIN, 0};
        ::poll(&fd, fd.fd >= 0 ? 1 : 0, static_cast<int>(left));
    }
}

int watch(const Library& lib, const WatchRequest& request)
{
    return Watcher(lib, request).run();
}
