/*
 * Checks the options of the download and watch commands and runs them. The check functions return
 * what is wrong with the options, or an empty string, and do not touch the scanner. The run
 * functions hand the port map on and do their work in a callback that receives the library. A
 * download prints its CSV directly or goes through download() and then reports the result; a watch
 * stays in this process for one port, and otherwise gives watchMany() a command line without ports
 * for the single watchers.
 */
#include "DownloadCommands.h"

#include "DurableFile.h"
#include "Failure.h"
#include "Session.h"
#include "Watch.h"
#include "WatchMany.h"

#include "dataset/DatabaseError.h"
#include "scanlet/BarcodeTable.h"

#include <QDir>

#include <cstdio>

namespace
{

void writeStandardOutput(const QByteArray& data)
{
    // The flush is checked too, because stdio may only have buffered the data: a full disk can
    // then first show when the buffer is written out.
    if (std::fwrite(data.constData(), 1, static_cast<std::size_t>(data.size()), stdout) !=
            static_cast<std::size_t>(data.size()) ||
        std::fflush(stdout) != 0)
        throw Failure(kCsvFailure, QStringLiteral("cannot write to standard output"));
}

void checkTable(const QString& alias)
{
    try {
        // The table is opened only to see whether that works, and let go at the end of the block.
        const dataset::RowAppender table(alias, QString::fromLatin1(scanlet::tableFile));
    } catch (const dataset::DatabaseError& error) {
        throw Failure(kTableFailure, error.message());
    }
}

void downloadOnce(const Library& lib, const DownloadRequest& request)
{
    DownloadReport report;
    // This path bypasses download(), so it writes no history record and cannot erase;
    // checkDownload() refuses --erase for it.
    if (request.alias.isEmpty() && request.csvFile.isEmpty()) {
        report.memory = readScanner(lib);
        writeStandardOutput(csvOf(report.memory->rows, request.spreadsheetSafe));
        if (const QString note = invalidStampsNote(*report.memory); !note.isEmpty())
            std::fprintf(stderr, "scanlet-cli: %s\n", qPrintable(note));
        return;
    }
    download(lib, request, report);
    // With the CSV on standard output, what is said about it must not run into it.
    FILE* const say = isStandardOutput(request.csvFile) ? stderr : stdout;
    // This is the number read, not stored: with 20 read and 3 already in the table, the line says
    // "Stored 17 of 20" and that 3 were left out.
    const int count = static_cast<int>(report.memory->rows.size());
    if (!request.alias.isEmpty())
        print(QStringLiteral("Stored %1 of %2 barcodes in the table of the alias \"%3\"%4.")
                  .arg(report.stored.added)
                  .arg(count)
                  .arg(request.alias)
                  .arg(report.stored.skipped
                           ? QStringLiteral(" (%1 left out: already there)").arg(report.stored.skipped)
                           : QString()),
              say);
    if (!request.csvFile.isEmpty())
        print(QStringLiteral("Wrote %1 barcodes to %2.").arg(count).arg(request.csvFile), say);
    if (const QString note = invalidStampsNote(*report.memory); !note.isEmpty())
        print(note, say);
    if (report.erased)
        print(QStringLiteral("Erased the scanner's memory: it now holds 0 barcodes."), say);
}

// The command line that each port's own watcher gets: this one's, but for the program and its ports.
QStringList withoutPorts(QStringList arguments)
{
    // Drops the program's own name, so the list must not be empty.
    arguments.removeFirst();
    // From --exec on, the arguments belong to the user's program and are set aside, so that a
    // --port among them survives: "watch --port COM1 --into t --exec run --port 5" becomes "watch
    // --into t --exec run --port 5".
    const qsizetype exec = arguments.indexOf(QStringLiteral("--exec"));
    QStringList program;
    if (exec >= 0) {
        program = arguments.mid(exec);
        arguments.resize(exec);
    }
    // The index advances only when nothing is removed, since a removal moves the next argument to
    // the same place. The minimum keeps a last --port without a value from removing past the end.
    for (qsizetype i = 0; i < arguments.size();) {
        if (arguments[i] == QLatin1String("--port"))
            arguments.remove(i, std::min<qsizetype>(2, arguments.size() - i));
        else if (arguments[i].startsWith(QLatin1String("--port=")))
            arguments.remove(i);
        else
            ++i;
    }
    return arguments + program;
}

} // namespace

QString checkDownload(Invocation& call)
{
    const DownloadRequest& request = call.request;
    // With an alias, the CSV may go anywhere, standard output included, because the table keeps
    // the barcodes.
    if (request.erase && request.alias.isEmpty() && (request.csvFile.isEmpty() || !keepsWhatIsWritten(request.csvFile)))
        return QStringLiteral("--erase needs --into or --csv with a regular file: the barcodes are stored before "
                              "the scanner is erased, and standard output, a FIFO or a device cannot prove that");
    return {};
}

int runDownload(const Invocation& call, csp2::PortMap portMap)
{
    return onOpenPort(call, std::move(portMap),
                      [](const Library& lib, const Invocation& call) { downloadOnce(lib, call.request); });
}

QString checkWatch(Invocation& call)
{
    if (call.request.alias.isEmpty() && call.csvFolder.isEmpty())
        return QStringLiteral("watch needs --into or --csv-dir: somewhere to store each docking's barcodes");
    return {};
}

int runWatch(const Invocation& call, csp2::PortMap portMap)
{
    return session(std::move(portMap), [&](const Library& lib) {
        // mkpath() also succeeds when the folder already exists, so a watch can be started again
        // on the same one.
        if (!call.csvFolder.isEmpty() && !QDir().mkpath(call.csvFolder))
            throw Failure(kCsvFailure,
                          QStringLiteral("cannot create the folder %1 for the CSV files").arg(call.csvFolder));
        // A table that is not there fails now, once, and not at every docking.
        if (!call.request.alias.isEmpty())
            checkTable(call.request.alias);
        // "all" goes to watchMany() even as the only entry, because it does not name a single
        // port.
        if (call.ports.size() > 1 || call.ports.contains(QLatin1String("all")))
            return watchMany({call.ports, call.ports.contains(QLatin1String("all")), withoutPorts(call.commandLine)});
        return watch(lib, {call.portIndex, csp2::portName(call.portIndex), call.request, call.csvFolder, call.exec,
                           std::chrono::seconds(call.execTimeLimit)});
    });
}
