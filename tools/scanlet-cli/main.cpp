// scanlet-cli: the scanner's commands without a window, over the scanner library's entry points.
#include "DockingHook.h"
#include "Doctor.h"
#include "Download.h"
#include "DurableFile.h"
#include "Failure.h"
#include "ScannerBinding.h"
#include "ScannerFacts.h"
#include "Watch.h"
#include "WatchMany.h"

#include "csp2/Context.h"
#include "csp2/Records.h"
#include "dataset/Alias.h"
#include "dataset/DatabaseError.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/CommandLine.h"
#include "scanlet/DataFolder.h"
#include "scanlet/PortMap.h"
#include "scanlet/ScanletAliases.h"
#include "scanlet/StopSignals.h"
#include "scanlet/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <cstdio>

namespace
{

const char* kDescription =
    "Talks to a Symbol CS1504 scanner through Scanlet's scanner library.\n"
    "\n"
    "PORT is COM1 ... COM16 (mapped as the library maps them: SCANLET_COMn, the port map file,\n"
    "then the serial devices present, USB adapters first) or a device path such as /dev/ttyUSB0.\n"
    "\n"
    "Commands:\n"
    "  doctor                    why PORT (default COM1) reaches a scanner or does not: what it maps\n"
    "                            to and why, the serial devices present, whether this user may open\n"
    "                            it, which program holds it, ModemManager and brltty, and what the\n"
    "                            scanner says; one line a check (ok, hint or problem), each with\n"
    "                            what to do. It changes nothing.\n"
    "  info                      the scanner's identity and how many barcodes it holds\n"
    "  download [--into [ALIAS]] [--csv FILE] [--duplicates keep|skip] [--erase]\n"
    "           [--spreadsheet-safe]\n"
    "                            every stored barcode, appended to the table of the database\n"
    "                            alias ALIAS (default: scanlet) in one transaction,\n"
    "                            and/or as CSV (RFC 4180) in FILE; with neither, as CSV on standard\n"
    "                            output. FILE may be - (standard output), a FIFO or a device, which\n"
    "                            are written where they stand. --duplicates skip leaves out a barcode\n"
    "                            whose number, type and time stamp the table already holds (default:\n"
    "                            keep). The CSV holds the barcodes exactly as scanned, for scripts;\n"
    "                            --spreadsheet-safe puts an apostrophe before a field that a\n"
    "                            spreadsheet would run as a formula (=, +, -, @, tab, CR first).\n"
    "                            --erase then erases the scanner, only after: the rows are on disk\n"
    "                            and FILE, a regular file, is complete and in place; the scanner,\n"
    "                            read again, still holds exactly what was stored; and it\n"
    "                            acknowledges the erase. A last read must show 0 barcodes. Without\n"
    "                            --erase nothing is erased.\n"
    "  watch [--into [ALIAS]] [--csv-dir DIR] [--duplicates keep|skip] [--erase]\n"
    "        [--spreadsheet-safe] [--exec-time-limit SECONDS] [--exec PROGRAM [ARG...]]\n"
    "                            run until SIGINT or SIGTERM: each time a scanner starts to answer\n"
    "                            on PORT (the device may come and go), run one download into ALIAS\n"
    "                            and/or a new CSV file in DIR, log one line for it on standard\n"
    "                            output, and wait for the scanner to leave. --port more than once,\n"
    "                            or --port all (every COMn with a device present, as they appear):\n"
    "                            each port is watched on its own. --exec, last on the line, runs\n"
    "                            PROGRAM (no shell) after each docking with SCANLET_DOWNLOAD_ID,\n"
    "                            SCANLET_ROWS_ADDED, SCANLET_DEVICE_ID, SCANLET_PORT, SCANLET_STATUS\n"
    "                            and SCANLET_CSV in its environment; it is ended after SECONDS\n"
    "                            (default 60).\n"
    "  erase                     erase the barcodes stored in the scanner\n"
    "  get-time                  print the scanner's clock as YYYY-MM-DDTHH:MM:SS\n"
    "  set-time [now|YYYY-MM-DDTHH:MM:SS]\n"
    "                            set the scanner's clock (default: now, local time)\n"
    "\n"
    "Exit status: 0 success, 1 other failure, 2 usage error, 3 the port cannot be opened (doctor:\n"
    "something blocks it),\n"
    "4 the scanner does not answer, 5 the scanner's answer is bad or refused,\n"
    "6 reading or writing the port failed, 7 the CSV file cannot be written (nothing erased),\n"
    "8 the table cannot be written (nothing erased), 9 the second read failed or differs from\n"
    "what was stored (nothing erased), 10 the erase was not acknowledged (it may or may not have\n"
    "happened), 11 after the erase the scanner does not show 0 barcodes, 12 stopped by SIGINT or\n"
    "SIGTERM (between two exchanges; what was stored stays). In 7 to 12 every barcode is still\n"
    "in the scanner or already stored.";

const QString kProgram = QStringLiteral("scanlet-cli");

void print(const QString& line, FILE* to = stdout)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), to);
}

void info(const Library& lib)
{
    const ScannerFacts facts = readScannerFacts(lib);
    print(QStringLiteral("Device ID: %1").arg(facts.deviceId));
    print(QStringLiteral("Protocol: %1").arg(facts.protocol));
    print(QStringLiteral("System status: %1").arg(facts.systemStatus));
    print(QStringLiteral("Software version: %1").arg(facts.softwareVersion));
    print(QStringLiteral("Barcodes: %1").arg(facts.barcodes));
}

void writeStandardOutput(const QByteArray& data)
{
    if (std::fwrite(data.constData(), 1, static_cast<std::size_t>(data.size()), stdout) !=
            static_cast<std::size_t>(data.size()) ||
        std::fflush(stdout) != 0)
        throw Failure(kCsvFailure, QStringLiteral("cannot write to standard output"));
}

void checkTable(const QString& alias)
{
    try {
        const dataset::RowAppender table(alias, QString::fromLatin1(scanlet::tableFile));
    } catch (const dataset::DatabaseError& error) {
        throw Failure(kTableFailure, error.message());
    }
}

void runDownload(const Library& lib, const DownloadRequest& request)
{
    DownloadReport report;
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

csp2::ClockBytes clockBytes(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return csp2::toClockBytes({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

// The years a scanner can be set to: its clock counts 2000-2099, but the time stamps it gives
// barcodes hold 2000-2063 only, so a later year would stamp every barcode with another.
constexpr int kFirstYear = csp2::wire::kStampEpochYear;
constexpr int kLastYear = csp2::wire::kStampEpochYear + (1 << csp2::wire::kStampYear.width) - 1;

QString yearRefusal(const QDateTime& time)
{
    if (time.date().year() >= kFirstYear && time.date().year() <= kLastYear)
        return {};
    return QStringLiteral("the scanner cannot be set to %1: its clock counts the years 2000 to 2099, but the time "
                          "stamps it gives barcodes hold %2 to %3 only, so give a time within those")
        .arg(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
        .arg(kFirstYear)
        .arg(kLastYear);
}

// --into with no name after it (at the end, or before another option) means the default alias.
QStringList defaultAlias(QStringList arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--into") &&
            (i + 1 == arguments.size() || arguments[i + 1].startsWith(QLatin1Char('-'))))
            arguments.insert(i + 1, QString::fromLatin1(scanlet::aliasName));
    return arguments;
}

// The command line that each port's own watcher gets: this one's, but for the program and its ports.
QStringList withoutPorts(QStringList arguments)
{
    arguments.removeFirst();
    const qsizetype exec = arguments.indexOf(QStringLiteral("--exec"));
    QStringList program;
    if (exec >= 0) {
        program = arguments.mid(exec);
        arguments.resize(exec);
    }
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

int usage(const QString& message)
{
    return scanlet::usageError(kProgram, message);
}

// COMn gives index n-1; a device path is pinned to COM1 of the library's port map.
int portIndex(const QString& port, csp2::PortMap& map)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,2})$"), QRegularExpression::CaseInsensitiveOption);
    if (const auto match = com.match(port); match.hasMatch()) {
        const int n = match.captured(1).toInt();
        return n >= 1 && n <= 16 ? n - 1 : -1;
    }
    if (port.startsWith(QLatin1Char('/'))) {
        map.pin(0, port, QStringLiteral("given with --port"));
        return 0;
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scanlet-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SCANLET_VERSION));
    scanlet::useScanletAliases();

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const scanlet::StandardOptions standard = scanlet::addStandardOptions(parser);
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("The scanner's port: COMn or a device path (doctor: COM1); watch: more than once, or all."),
        QStringLiteral("PORT"));
    const QCommandLineOption csvOption(QStringLiteral("csv"),
                                       QStringLiteral("download: write the CSV to FILE, not to standard output."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption intoOption(QStringLiteral("into"),
                                        QStringLiteral("download, watch: append to the table of this database alias."),
                                        QStringLiteral("ALIAS"));
    const QCommandLineOption duplicatesOption(
        QStringLiteral("duplicates"), QStringLiteral("download, watch: keep (default) or skip rows the table holds."),
        QStringLiteral("keep|skip"), QStringLiteral("keep"));
    const QCommandLineOption eraseOption(QStringLiteral("erase"),
                                         QStringLiteral("download, watch: erase the scanner once all is stored."));
    const QCommandLineOption spreadsheetSafeOption(
        QStringLiteral("spreadsheet-safe"),
        QStringLiteral(
            "download, watch: put an apostrophe before a CSV field that a spreadsheet would run as a formula "
            "(starting with = + - @, a tab or a carriage return)."));
    const QCommandLineOption csvDirOption(QStringLiteral("csv-dir"),
                                          QStringLiteral("watch: write each docking's CSV file into DIR."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption execLimitOption(
        QStringLiteral("exec-time-limit"),
        QStringLiteral("watch: end the program of --exec after SECONDS (default: %1).").arg(kHookTimeLimit.count()),
        QStringLiteral("SECONDS"));
    parser.addOptions({portOption, csvOption, intoOption, duplicatesOption, eraseOption, csvDirOption,
                       spreadsheetSafeOption, execLimitOption});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command and its arguments (above)."),
                                 QStringLiteral("COMMAND [ARGS]"));
    // Everything after --exec is the program's own command line, options and all.
    QStringList arguments = app.arguments();
    const qsizetype execAt = arguments.indexOf(QStringLiteral("--exec"), 1);
    const QStringList exec = execAt > 0 ? arguments.mid(execAt + 1) : QStringList();
    if (execAt > 0)
        arguments.resize(execAt);
    if (!parser.parse(defaultAlias(arguments)))
        return usage(parser.errorText());
    if (scanlet::printedHelpOrVersion(parser, standard, kProgram, SCANLET_VERSION))
        return kOk;

    QStringList ports = parser.values(portOption);
    QString port = parser.value(portOption);
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = positional.takeFirst();
    const QStringList known{QStringLiteral("doctor"),  QStringLiteral("info"),  QStringLiteral("download"),
                            QStringLiteral("watch"),   QStringLiteral("erase"), QStringLiteral("get-time"),
                            QStringLiteral("set-time")};
    if (!known.contains(command))
        return usage(
            QStringLiteral("unknown command '%1' (commands: %2)").arg(command, known.join(QStringLiteral(", "))));
    if (command == QLatin1String("doctor") && port.isEmpty())
        port = QStringLiteral("COM1");
    if (port.isEmpty())
        return usage(QStringLiteral("--port is required, e.g. --port COM1"));
    if (execAt > 0 && command != QLatin1String("watch"))
        return usage(QStringLiteral("--exec belongs to watch, not to %1").arg(command));
    if (execAt > 0 && exec.isEmpty())
        return usage(QStringLiteral("--exec needs a program to run after each docking, e.g. --exec notify-send done"));
    bool limitOk = true;
    const int execLimit =
        parser.isSet(execLimitOption) ? parser.value(execLimitOption).toInt(&limitOk) : int(kHookTimeLimit.count());
    if (!limitOk || execLimit < 1)
        return usage(QStringLiteral("--exec-time-limit takes a whole number of seconds, 1 or more, not %1")
                         .arg(parser.value(execLimitOption)));
    const bool many = ports.size() > 1 || ports.contains(QLatin1String("all"));
    if (many && command != QLatin1String("watch"))
        return usage(QStringLiteral("%1 takes one --port; only watch takes several, or all").arg(command));
    if (ports.size() > 1 && ports.contains(QLatin1String("all")))
        return usage(QStringLiteral("--port all watches every port already; give it alone"));
    if (ports.removeDuplicates() > 0)
        return usage(QStringLiteral("each --port once: two watchers cannot share one port"));
    const bool downloads = command == QLatin1String("download") || command == QLatin1String("watch");
    for (const auto& [option, allowed] :
         {std::pair{&csvOption, command == QLatin1String("download")},
          std::pair{&csvDirOption, command == QLatin1String("watch")},
          std::pair{&execLimitOption, command == QLatin1String("watch")}, std::pair{&intoOption, downloads},
          std::pair{&duplicatesOption, downloads}, std::pair{&eraseOption, downloads},
          std::pair{&spreadsheetSafeOption, downloads}}) {
        if (parser.isSet(*option) && !allowed)
            return usage(QStringLiteral("--%1 does not belong to %2").arg(option->names().first(), command));
    }
    if (positional.size() > (command == QLatin1String("set-time") ? 1 : 0))
        return usage(QStringLiteral("too many arguments for %1").arg(command));

    DownloadRequest request;
    request.program = kProgram + QLatin1Char(' ') + command;
    request.port = port;
    request.alias = parser.value(intoOption);
    request.csvFile = parser.value(csvOption);
    request.erase = parser.isSet(eraseOption);
    request.spreadsheetSafe = parser.isSet(spreadsheetSafeOption);
    const QString duplicates = parser.value(duplicatesOption);
    if (duplicates != QLatin1String("keep") && duplicates != QLatin1String("skip"))
        return usage(QStringLiteral("--duplicates takes keep or skip, not %1").arg(duplicates));
    request.duplicates = duplicates == QLatin1String("skip") ? dataset::RowAppender::Duplicates::Skip
                                                             : dataset::RowAppender::Duplicates::Keep;
    if (parser.isSet(duplicatesOption) && request.alias.isEmpty())
        return usage(QStringLiteral("--duplicates applies to the table of --into"));
    if (parser.isSet(intoOption) && request.alias.isEmpty())
        return usage(QStringLiteral("--into needs an alias name, e.g. --into scanlet"));
    if (command == QLatin1String("download") && request.erase && request.alias.isEmpty() &&
        (request.csvFile.isEmpty() || !keepsWhatIsWritten(request.csvFile)))
        return usage(
            QStringLiteral("--erase needs --into or --csv with a regular file: the barcodes are stored before "
                           "the scanner is erased, and standard output, a FIFO or a device cannot prove that"));
    const QString csvFolder = parser.value(csvDirOption);
    if (command == QLatin1String("watch") && request.alias.isEmpty() && csvFolder.isEmpty())
        return usage(QStringLiteral("watch needs --into or --csv-dir: somewhere to store each docking's barcodes"));

    QDateTime newTime = QDateTime::currentDateTime();
    if (command == QLatin1String("set-time") && !positional.isEmpty() && positional.first() != QLatin1String("now")) {
        newTime = QDateTime::fromString(positional.first(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!newTime.isValid())
            return usage(QStringLiteral("set-time takes now or YYYY-MM-DDTHH:MM:SS, not %1").arg(positional.first()));
        if (const QString refusal = yearRefusal(newTime); !refusal.isEmpty())
            return usage(refusal);
    }
    // The doctor reads the system below a folder of the tests' when they give one.
    const QString systemRoot = command == QLatin1String("doctor") && qEnvironmentVariableIsSet("SCANLET_DOCTOR_ROOT")
                                   ? qEnvironmentVariable("SCANLET_DOCTOR_ROOT")
                                   : QStringLiteral("/");
    csp2::PortMap portMap = scanlet::portMap(systemRoot);
    for (const QString& each : ports) {
        csp2::PortMap probe = portMap;
        if (each != QLatin1String("all") && portIndex(each, probe) < 0)
            return usage(QStringLiteral("unknown port %1: use COM1 ... COM16 or a device path").arg(each));
    }
    const int index = many ? 0 : portIndex(port, portMap);
    if (command == QLatin1String("doctor")) {
        try {
            const QString rule = scanlet::dataFolder(SCANLET_INSTALLED_UDEV, SCANLET_SOURCE_UDEV) +
                                 QStringLiteral("/60-scanlet-cradle.rules");
            return doctor(bindLibrary(), {index, port, std::move(portMap), systemRoot, scanlet::portMapFile(), rule});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "scanlet-cli: %s\n", error.what());
            return kOtherFailure;
        }
    }
    csp2::library().setPortMap(std::move(portMap));

    // From here a signal only asks to stop; the run stops between two exchanges.
    const scanlet::StopSignals stopSignals;
    try {
        const Library lib = bindLibrary();
        if (command == QLatin1String("watch")) {
            if (!csvFolder.isEmpty() && !QDir().mkpath(csvFolder))
                throw Failure(kCsvFailure,
                              QStringLiteral("cannot create the folder %1 for the CSV files").arg(csvFolder));
            // A table that is not there fails now, once, and not at every docking.
            if (!request.alias.isEmpty())
                checkTable(request.alias);
            if (many)
                return watchMany({ports, ports.contains(QLatin1String("all")), withoutPorts(app.arguments())});
            return watch(lib,
                         {index, csp2::portName(index), request, csvFolder, exec, std::chrono::seconds(execLimit)});
        }
        check(lib.openPort(index), "opening the port");
        if (command == QLatin1String("info")) {
            info(lib);
        } else if (command == QLatin1String("download")) {
            runDownload(lib, request);
        } else if (command == QLatin1String("erase")) {
            check(lib.eraseMemory(), "erase");
            print(QStringLiteral("The scanner's memory is erased."));
        } else if (command == QLatin1String("get-time")) {
            csp2::ClockBytes time{};
            check(lib.readClock(time.data()), "reading the clock");
            lib.finish();
            // A clock that holds no real time is a bad answer: a script must not take it for one.
            if (!csp2::validDateTime(csp2::fromClockBytes(time)))
                throw Failure(kBadAnswer, QStringLiteral("the scanner's clock holds no valid time: %1. Set it with: "
                                                         "scanlet-cli --port %2 set-time now")
                                              .arg(clockFieldsText(time), port));
            print(clockText(time));
        } else {
            if (const QString refusal = yearRefusal(newTime); !refusal.isEmpty())
                throw Failure(kOtherFailure, refusal);
            auto time = clockBytes(newTime);
            check(lib.setClock(time.data()), "setting the clock");
            lib.finish();
            print(QStringLiteral("The scanner's clock is set to %1.")
                      .arg(newTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))));
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "scanlet-cli: %s\n", qPrintable(failure.message()));
        return failure.status();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scanlet-cli: %s\n", error.what());
        return kOtherFailure;
    }
    return kOk;
}
