/*
 * Turns the program's arguments into a CommandLine, which holds either a command with its
 * Invocation filled in, or an exit status and no command when the run is to end at once.
 * readCommandLine cuts off what follows --exec, gives a bare --into its default name, parses the
 * rest, finds the command in the table and holds the options against what that command accepts.
 * The helpers that fill in the request and the ports return an error text, empty on success, and
 * the first error ends the reading. The command's own check, if it has one, comes last, when the
 * Invocation is complete.
 */
#include "CliOptions.h"

#include "DockingHook.h"
#include "Failure.h"

#include "scanlet/CommandLine.h"
#include "scanlet/ScanletAliases.h"
#include "scanlet/version.h"

#include <QCommandLineParser>

namespace
{

const char* kDescription =
    "Talks to a Symbol CS1504 scanner through Scanlet's scanner library.\n"
    "\n"
    "PORT is COM1 ... COM16 (mapped as the library maps them: SCANLET_COMn, the port map file,\n"
    "then the serial devices present, USB adapters first, but the console and a getty's line) or a\n"
    "device path such as /dev/ttyUSB0.\n"
    "\n"
    "Commands:\n"
    "  doctor                    why PORT (default COM1) reaches a scanner or does not: what it maps\n"
    "                            to and why, the serial devices present (and why the automatic\n"
    "                            order leaves one out), whether it is a serial port and this user\n"
    "                            may open it, which program holds it or its lock file, ModemManager\n"
    "                            and brltty, and what the scanner says; one line a check (ok, hint\n"
    "                            or problem), each with what to do. It changes nothing, but that\n"
    "                            asking the scanner opens the port as every serial program does:\n"
    "                            that takes the port's lock file for the moment, and removes one\n"
    "                            left by a program that no longer runs (the doctor reports it first).\n"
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
    "                            output, and wait for the scanner to leave. A failed download is\n"
    "                            tried again after 2, 4 and 8 s while the scanner answers, unless\n"
    "                            what it stored would be stored twice (a CSV file written, rows in\n"
    "                            a table of --duplicates keep). --port more than once, or --port\n"
    "                            all (every COMn with a device present, as they appear): each port\n"
    "                            is watched on its own. --exec, last on the line, runs PROGRAM (no\n"
    "                            shell) after each docking with SCANLET_DOWNLOAD_ID,\n"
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

// The same objects register the options with the parser and look up their values afterwards. The
// first name of an option is also what a command's list of accepted options is compared with, so a
// second spelling has to come after it.
struct Options {
    // Has no default here, because the default depends on the command and is filled in from the
    // command table.
    QCommandLineOption port{
        QStringLiteral("port"),
        QStringLiteral("The scanner's port: COMn or a device path (doctor: COM1); watch: more than once, or all."),
        QStringLiteral("PORT")};
    QCommandLineOption csv{QStringLiteral("csv"),
                           QStringLiteral("download: write the CSV to FILE, not to standard output."),
                           QStringLiteral("FILE")};
    QCommandLineOption into{QStringLiteral("into"),
                            QStringLiteral("download, watch: append to the table of this database alias."),
                            QStringLiteral("ALIAS")};
    // The default makes value() return "keep" when the option is absent, so whether the user typed
    // it can only be told with isSet().
    QCommandLineOption duplicates{QStringLiteral("duplicates"),
                                  QStringLiteral("download, watch: keep (default) or skip rows the table holds."),
                                  QStringLiteral("keep|skip"), QStringLiteral("keep")};
    QCommandLineOption erase{QStringLiteral("erase"),
                             QStringLiteral("download, watch: erase the scanner once all is stored.")};
    QCommandLineOption spreadsheetSafe{
        QStringLiteral("spreadsheet-safe"),
        QStringLiteral("download, watch: put an apostrophe before a CSV field that a spreadsheet would run as a "
                       "formula (starting with = + - @, a tab or a carriage return).")};
    QCommandLineOption csvDir{QStringLiteral("csv-dir"),
                              QStringLiteral("watch: write each docking's CSV file into DIR."), QStringLiteral("DIR")};
    // The help text and the fallback in readCommandLine both take the default from kHookTimeLimit,
    // so they cannot drift apart.
    QCommandLineOption execTimeLimit{
        QStringLiteral("exec-time-limit"),
        QStringLiteral("watch: end the program of --exec after SECONDS (default: %1).").arg(kHookTimeLimit.count()),
        QStringLiteral("SECONDS")};
};

// --into with no name after it (at the end, or before another option) means the default alias.
QStringList defaultAlias(QStringList arguments)
{
    // Starts at 1 to pass over the program name. "download --into --erase" becomes "download
    // --into scanlet --erase"; without the insertion the parser would take --erase as the alias
    // and no erase would be asked for. A word after --into is taken as its name, so in "--into
    // download" download is the alias and not the command.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--into") &&
            (i + 1 == arguments.size() || arguments[i + 1].startsWith(QLatin1Char('-'))))
            arguments.insert(i + 1, QString::fromLatin1(scanlet::aliasName));
    return arguments;
}

// The null command tells the caller to exit with status instead of running anything.
CommandLine ends(int status)
{
    return {status, nullptr, {}};
}

CommandLine refused(const QString& message)
{
    return ends(usage(message));
}

// What download and watch store, and how; returns the usage error, empty if none.
QString readRequest(const QCommandLineParser& parser, const Options& options, DownloadRequest& request)
{
    request.alias = parser.value(options.into);
    request.csvFile = parser.value(options.csv);
    request.erase = parser.isSet(options.erase);
    request.spreadsheetSafe = parser.isSet(options.spreadsheetSafe);
    // Only the two exact words pass, so the choice below can treat whatever is not "skip" as
    // "keep".
    const QString duplicates = parser.value(options.duplicates);
    if (duplicates != QLatin1String("keep") && duplicates != QLatin1String("skip"))
        return QStringLiteral("--duplicates takes keep or skip, not %1").arg(duplicates);
    request.duplicates = duplicates == QLatin1String("skip") ? dataset::RowAppender::Duplicates::Skip
                                                             : dataset::RowAppender::Duplicates::Keep;
    // Tests isSet() and not the value, since the default "keep" would otherwise make every
    // download without --into fail here.
    if (parser.isSet(options.duplicates) && request.alias.isEmpty())
        return QStringLiteral("--duplicates applies to the table of --into");
    // A bare --into already got its default name before parsing, so an empty alias at this point
    // was typed as one, as in --into "".
    if (parser.isSet(options.into) && request.alias.isEmpty())
        return QStringLiteral("--into needs an alias name, e.g. --into scanlet");
    return {};
}

// The ports of watch: given more than once, or all; returns the usage error, empty if none.
QString readPorts(const QCommandLineParser& parser, const Options& options, const Command& command, Invocation& call)
{
    // Stays empty when no --port was typed; call.port then carries the command's default.
    call.ports = parser.values(options.port);
    // A single "all" counts as many, so "info --port all" is refused here and does not go on to
    // look for a port of that name.
    const bool many = call.ports.size() > 1 || call.ports.contains(QLatin1String("all"));
    if (many && command.name != QLatin1String("watch"))
        return QStringLiteral("%1 takes one --port; only watch takes several, or all").arg(command.name);
    if (call.ports.size() > 1 && call.ports.contains(QLatin1String("all")))
        return QStringLiteral("--port all watches every port already; give it alone");
    // removeDuplicates() changes the list, but any removal is an error, so on success the ports
    // stand exactly as typed.
    if (call.ports.removeDuplicates() > 0)
        return QStringLiteral("each --port once: two watchers cannot share one port");
    return {};
}

QStringList commandNames()
{
    QStringList names;
    for (const Command& command : commands())
        names.append(command.name);
    return names;
}

} // namespace

int usage(const QString& message)
{
    return scanlet::usageError(kProgram, message);
}

// Expects the program name at index 0. The list is taken by value because it is cut and added to
// on the way, while given keeps it as typed.
CommandLine readCommandLine(QStringList arguments)
{
    // Everything after --exec is the program's own command line, options and all.
    const QStringList given = arguments;
    // Only the first --exec counts, and a later one belongs to the program. For "scanlet-cli watch
    // --into --exec notify-send --port", execAt is 3, exec becomes notify-send and --port, and
    // three arguments remain. The cut has to come before defaultAlias, which then finds --into at
    // the end and names its alias.
    const qsizetype execAt = arguments.indexOf(QStringLiteral("--exec"), 1);
    const QStringList exec = execAt > 0 ? arguments.mid(execAt + 1) : QStringList();
    if (execAt > 0)
        arguments.resize(execAt);
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const scanlet::StandardOptions standard = scanlet::addStandardOptions(parser);
    const Options options;
    // --exec is not registered, because it was cut off above; the form --exec=PROGRAM is not cut
    // off and ends as an unknown option.
    parser.addOptions({options.port, options.csv, options.into, options.duplicates, options.erase, options.csvDir,
                       options.spreadsheetSafe, options.execTimeLimit});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command and its arguments (above)."),
                                 QStringLiteral("COMMAND [ARGS]"));
    if (!parser.parse(defaultAlias(arguments)))
        return refused(parser.errorText());
    // Comes before a command is asked for, so --help works alone on the line.
    if (scanlet::printedHelpOrVersion(parser, standard, kProgram, SCANLET_VERSION))
        return ends(kOk);

    CommandLine line;
    // A reference into line, so whatever is filled in through call is part of the value returned
    // at the end.
    Invocation& call = line.call;
    call.arguments = parser.positionalArguments();
    if (call.arguments.isEmpty())
        return refused(QStringLiteral("no command given"));
    // Takes the name off the list, which leaves the command's own arguments: "set-time now" leaves
    // just "now". The count checked further down relies on this.
    const QString name = call.arguments.takeFirst();
    line.command = findCommand(name);
    if (!line.command)
        return refused(
            QStringLiteral("unknown command '%1' (commands: %2)").arg(name, commandNames().join(QStringLiteral(", "))));
    const Command& command = *line.command;
    // value() gives the last --port when there are several; the full list for watch is read by
    // readPorts. An empty --port "" falls back to the command's default just as a missing one
    // does.
    call.port = parser.value(options.port);
    if (call.port.isEmpty())
        call.port = command.defaultPort;
    if (call.port.isEmpty())
        return refused(QStringLiteral("--port is required, e.g. --port COM1"));
    // An option that is left out of this list is accepted by every command and silently ignored
    // where it has no meaning, so a new one belongs here as well as in addOptions and in the
    // command's own list. --port is not tested, since any command may be given it.
    for (const QCommandLineOption* option : {&options.csv, &options.csvDir, &options.into, &options.duplicates,
                                             &options.erase, &options.spreadsheetSafe, &options.execTimeLimit}) {
        if (parser.isSet(*option) && !command.options.contains(option->names().first()))
            return refused(QStringLiteral("--%1 does not belong to %2").arg(option->names().first(), command.name));
    }
    // Only too many is an error here; fewer are let through, as set-time without a time means now.
    if (call.arguments.size() > command.arguments)
        return refused(QStringLiteral("too many arguments for %1").arg(command.name));
    // Runs for every command. For one that stores nothing, the options were already refused above,
    // so the request just gets an empty alias and file and the default "keep".
    if (const QString error = readRequest(parser, options, call.request); !error.isEmpty())
        return refused(error);
    if (const QString error = readPorts(parser, options, command, call); !error.isEmpty())
        return refused(error);
    // The loop above cannot catch --exec, because the parser never saw it, so it gets its own
    // test.
    if (execAt > 0 && command.name != QLatin1String("watch"))
        return refused(QStringLiteral("--exec belongs to watch, not to %1").arg(command.name));
    if (execAt > 0 && exec.isEmpty())
        return refused(
            QStringLiteral("--exec needs a program to run after each docking, e.g. --exec notify-send done"));
    call.exec = exec;
    // Starts true so that the default passes the test below. With the option given, "1.5" and
    // "abc" fail to parse, while 0 and -5 parse but are below 1; all four are refused.
    bool limitOk = true;
    call.execTimeLimit = parser.isSet(options.execTimeLimit) ? parser.value(options.execTimeLimit).toInt(&limitOk)
                                                             : int(kHookTimeLimit.count());
    if (!limitOk || call.execTimeLimit < 1)
        return refused(QStringLiteral("--exec-time-limit takes a whole number of seconds, 1 or more, not %1")
                           .arg(parser.value(options.execTimeLimit)));
    // The line as typed, with --exec and its program still in it and without the alias that was
    // inserted.
    call.commandLine = given;
    call.request.program = QStringLiteral("scanlet-cli ") + command.name;
    call.request.port = call.port;
    call.csvFolder = parser.value(options.csvDir);
    // Must stay after the last assignment to call: a field filled in later would look empty to the
    // command's check. A command without a check has a null one, which counts as no error.
    if (const QString error = command.check ? command.check(call) : QString(); !error.isEmpty())
        return refused(error);
    return line;
}
