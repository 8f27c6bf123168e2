// cs1504-sim: a virtual CS1504 scanner on a pseudo-terminal, for tests, benchmarks and demos.
#include "Faults.h"
#include "ScannerState.h"
#include "SimServer.h"
#include "scanlet/CommandLine.h"
#include "scanlet/Error.h"
#include "scanlet/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace
{

const QString kProgram = QStringLiteral("cs1504-sim");

// main decodes this text as Latin-1, so a character outside ASCII typed here as UTF-8 would come
// out garbled. The limits it quotes, such as codes 0-255 and 250 bytes, are enforced elsewhere and
// have to be changed together with it.
const char* kDescription =
    "A virtual Symbol CS1504 scanner. It opens a pseudo-terminal, prints the device path as the\n"
    "first line of its output, and answers the scanner's commands there, pacing its bytes at 9600\n"
    "baud 8O1 (11 bit times a byte) unless told otherwise. It runs until its standard input closes\n"
    "or it receives SIGTERM or SIGINT, so a test never leaves it running. To run it in the\n"
    "background, keep its input open:  sleep infinity | cs1504-sim --generate 20 &\n"
    "\n"
    "Memory file (--memory): one barcode a line, \"SYMBOLOGY YYYY-MM-DDTHH:MM:SS DATA\", where\n"
    "SYMBOLOGY is a code 0-255, the time is the barcode's time stamp (years 2000-2063; a time that\n"
    "does not exist, such as 2026-13-00T25:61:62, is sent as a scanner with a wrong clock would), and DATA\n"
    "is the rest of the line (up to 250 bytes; \\xHH and \\\\ escape other bytes). Lines starting\n"
    "with # and blank lines are skipped. Example:  2 2026-12-01T08:30:00 4006381333931\n"
    "\n"
    "State file (--state): rewritten after every command, before its answer is sent. Lines\n"
    "\"KEY VALUE\" for device-id (16 hex digits), software-version, protocol, status, clock,\n"
    "commands, bytes-received, bytes-sent, erases, clock-sets, power-downs, naks and barcodes,\n"
    "then one \"barcode SYMBOLOGY TIME DATA\" line per barcode held, in the memory file's form.\n"
    "\n"
    "Exit status: 0 when its input closed or a signal stopped it, 1 when the pseudo-terminal cannot\n"
    "be made, 2 a usage error (a bad memory file included).\n";

int usage(const QString& message)
{
    return scanlet::usageError(kProgram, message);
}

bool parseHex(const QString& text, csp2::DeviceId& id)
{
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    // id is written only once the sizes match, 16 characters for 8 bytes, so a refused text leaves
    // the ID as it was.
    if (text.size() != 2 * static_cast<qsizetype>(id.size()) || bytes.size() != static_cast<qsizetype>(id.size()))
        return false;
    std::copy(bytes.begin(), bytes.end(), id.begin());
    return true;
}

} // namespace

// Fills a ScannerState and a ServeOptions from the command line and hands both to a SimServer. The
// option checks come before the pseudo-terminal is opened, so a usage error leaves neither a
// device nor a state file behind.
int main(int argc, char* argv[])
{
    // Gives the parser its arguments; exec is not called, as SimServer runs its own poll loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QStringLiteral(SCANLET_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription) + QLatin1Char('\n') + faultSyntaxHelp());
    const scanlet::StandardOptions standard = scanlet::addStandardOptions(parser);
    const QCommandLineOption memory(QStringLiteral("memory"), QStringLiteral("Load the barcodes from FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption generate(QStringLiteral("generate"),
                                      QStringLiteral("Generate COUNT barcodes (after any --memory ones)."),
                                      QStringLiteral("COUNT"));
    // Seed, digits and baud carry a default text, so value returns something to convert even when
    // the option is absent.
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the generated barcodes (default 1)."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption digits(QStringLiteral("digits"),
                                    QStringLiteral("Digits of each generated barcode, 0-250 (default 13)."),
                                    QStringLiteral("N"), QStringLiteral("13"));
    const QCommandLineOption clock(
        QStringLiteral("clock"),
        QStringLiteral("Start the scanner's clock at this local time (default: the host's); a time that does "
                       "not exist, such as 2026-13-40T25:61:62, is a clock gone wrong, answered as it "
                       "stands until the clock is set."),
        QStringLiteral("YYYY-MM-DDTHH:MM:SS"));
    // From here to --status the parser is given no default: isSet decides whether ScannerState's
    // own starting value is replaced, and the default named in the help text has to agree with
    // that value.
    const QCommandLineOption deviceId(
        QStringLiteral("device-id"),
        QStringLiteral("The 8-byte device ID as 16 hex digits (default 000A1B2C3D4E5F60)."), QStringLiteral("HEX"));
    const QCommandLineOption version(QStringLiteral("software-version"),
                                     QStringLiteral("Software version text, up to 8 characters (default SIM01.00)."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption protocol(QStringLiteral("protocol"), QStringLiteral("Protocol version byte (default 1)."),
                                      QStringLiteral("N"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("System status byte (default 0)."),
                                    QStringLiteral("N"));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("Write the scanner's state to FILE after each command."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Pace the line at N baud, 11 bit times a byte (default 9600)."),
                                  QStringLiteral("N"), QStringLiteral("9600"));
    const QCommandLineOption noPacing(QStringLiteral("no-pacing"),
                                      QStringLiteral("Send and take bytes as fast as the pseudo-terminal goes."));
    const QCommandLineOption cradle(
        QStringLiteral("cradle"),
        QStringLiteral("Answer only while FILE exists, as a scanner does only while it sits in its cradle."),
        QStringLiteral("FILE"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Inject a fault (see FAULT above); repeatable."),
                                   QStringLiteral("FAULT"));
    parser.addOptions({memory, generate, seed, digits, clock, deviceId, version, protocol, status, state, baud,
                       noPacing, cradle, fault});
    // parse, unlike process, returns on a bad option instead of ending the program, so usage can
    // choose the message and the exit status.
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());
    // Comes before the checks of values, so help is printed even next to a bad one, as in --baud 0
    // --help.
    if (scanlet::printedHelpOrVersion(parser, standard, kProgram, SCANLET_VERSION))
        return scanlet::kExitOk;
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    // Declared ahead of the server, which keeps a reference to it and so must be destroyed first.
    ScannerState scanner;
    // The clock is set before --generate runs, because generate counts its time stamps back from
    // it: with --clock 2026-12-01T08:30:00 and --generate 2, the stamps are 08:28:00 and 08:29:00.
    if (parser.isSet(clock)) {
        const QDateTime start = QDateTime::fromString(parser.value(clock), Qt::ISODate);
        // A time that does not exist is a clock gone wrong, answered as it stands.
        const auto wrong = ScannerState::parseFields(parser.value(clock));
        if (start.isValid())
            scanner.setClock(start);
        else if (wrong && wrong->year <= 2099)
            scanner.setWrongClock(csp2::toClockBytes(*wrong));
        else
            return usage(QStringLiteral("bad --clock \"%1\"").arg(parser.value(clock)));
    }
    if (parser.isSet(deviceId) && !parseHex(parser.value(deviceId), scanner.deviceId))
        return usage(QStringLiteral("--device-id takes 16 hex digits"));
    if (parser.isSet(version)) {
        const QByteArray text = parser.value(version).toLatin1();
        if (text.size() > static_cast<qsizetype>(scanner.softwareVersion.size()))
            return usage(QStringLiteral("--software-version takes up to 8 characters"));
        // Clears the old text first: AB written over SIM01.00 would otherwise read ABM01.00. The
        // zeros also mark where writeState ends the text.
        scanner.softwareVersion.fill(0);
        std::copy(text.begin(), text.end(), scanner.softwareVersion.begin());
    }
    for (auto [option, target] : {std::pair{&protocol, &scanner.protocol}, std::pair{&status, &scanner.status}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        // Base 0 takes the C forms: 0x1F is 31 and 010 is 8. A minus sign makes the conversion
        // fail, and 256 is refused by the range check.
        const uint value = parser.value(*option).toUInt(&ok, 0);
        if (!ok || value > 255)
            return usage(QStringLiteral("--%1 takes a byte value").arg(option->names().first()));
        *target = static_cast<uint8_t>(value);
    }
    // Runs before --generate, as both append to the same list and an upload follows its order.
    if (parser.isSet(memory)) {
        try {
            scanner.loadMemory(parser.value(memory));
        } catch (const scanlet::Error& error) {
            return usage(error.message());
        }
    }
    // --seed and --digits are read only in here, so they have no effect without --generate.
    if (parser.isSet(generate)) {
        bool countOk = false, seedOk = false, digitsOk = false;
        const int count = parser.value(generate).toInt(&countOk);
        const uint seedValue = parser.value(seed).toUInt(&seedOk);
        const int digitCount = parser.value(digits).toInt(&digitsOk);
        // generate checks nothing itself, and toRecord relies on each barcode fitting a record, so
        // the upper limit on digits has to be kept here. Zero is allowed for both numbers: a count
        // of 0 adds no barcodes, and 0 digits gives barcodes with empty data.
        if (!countOk || count < 0 || !seedOk || !digitsOk || digitCount < 0 || digitCount > 250)
            return usage(QStringLiteral("--generate takes a count, --seed a number, --digits 0-250"));
        scanner.generate(count, seedValue, digitCount);
    }

    ServeOptions serve;
    // An option not given yields an empty string, which SimServer takes as no state file to write
    // and, for the next line, no cradle to check.
    serve.stateFile = parser.value(state);
    serve.cradleFile = parser.value(cradle);
    // --no-pacing wins over --baud, whose value is then not looked at.
    if (parser.isSet(noPacing)) {
        serve.baud.reset();
    } else {
        bool ok = false;
        serve.baud = parser.value(baud).toInt(&ok);
        // The assignment fills the optional even when toInt fails and gives 0, so reading it here
        // is valid.
        if (!ok || *serve.baud <= 0)
            return usage(QStringLiteral("--baud takes a positive number"));
    }
    // Repeated --fault options are kept in the order given; the first one that does not parse ends
    // the program.
    for (const QString& text : parser.values(fault)) {
        QString error;
        const auto parsed = parseFault(text, error);
        if (!parsed)
            return usage(error);
        serve.faults.push_back(*parsed);
    }

    SimServer server(scanner, serve);
    try {
        server.open();
    } catch (const scanlet::Error& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(kProgram), error.what());
        return scanlet::kExitFailure;
    }
    std::printf("%s\n", qPrintable(server.devicePath()));
    // Standard output to a pipe is buffered in blocks, so without the flush a program waiting for
    // the path would not get it while the server runs.
    std::fflush(stdout);
    return server.serve();
}
