/*
 * Turns a parsed command line into a SimSetup by way of one table, in which a row pairs a
 * command-line option with the function that carries it out. Such a function reads the option's
 * text from the parser, changes either the scanner's state or the serving options, and returns an
 * error text that is empty on success. applyOptions walks the rows in table order, whatever order
 * the user typed, and stops at the first error. A setup for which an error came back may be half
 * changed and is not meant to be served.
 */
#include "SimOptions.h"

#include "Faults.h"

#include "scanlet/Error.h"

namespace
{

// Gives the option's default text when it was not typed, which is how generate() gets a seed and a
// digit count from a line that holds only --generate.
QString value(const QCommandLineParser& parser, const char* name)
{
    return parser.value(QString::fromLatin1(name));
}

// Expects two digits for each byte of id, so 16 characters for 8 bytes. id is written only after
// both sizes match; when the result is false it keeps its earlier value.
bool parseHex(const QString& text, csp2::DeviceId& id)
{
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (text.size() != 2 * static_cast<qsizetype>(id.size()) || bytes.size() != static_cast<qsizetype>(id.size()))
        return false;
    std::copy(bytes.begin(), bytes.end(), id.begin());
    return true;
}

QString byteValue(const QString& text, const char* name, uint8_t& into)
{
    bool ok = false;
    // Base 0 lets the prefix choose the base: 31, 0x1F and 037 all give 31. 256 parses but is over
    // a byte, and -1 does not parse as unsigned; both return the error and leave into as it was.
    const uint number = text.toUInt(&ok, 0);
    if (!ok || number > 255)
        return QStringLiteral("--%1 takes a byte value").arg(QLatin1String(name));
    into = static_cast<uint8_t>(number);
    return {};
}

QString loadMemory(const QCommandLineParser& parser, SimSetup& setup)
{
    // The exception stops here and becomes an error text, so a bad memory file ends like any other
    // usage error.
    try {
        setup.scanner.loadMemory(value(parser, "memory"));
    } catch (const scanlet::Error& error) {
        return error.message();
    }
    return {};
}

QString generate(const QCommandLineParser& parser, SimSetup& setup)
{
    // --seed and --digits have no function of their own, so they are read and checked here, and
    // only when --generate is given. A count of 0 is accepted; a negative one is refused before
    // the scanner is touched.
    bool countOk = false, seedOk = false, digitsOk = false;
    const int count = value(parser, "generate").toInt(&countOk);
    const uint seed = value(parser, "seed").toUInt(&seedOk);
    const int digits = value(parser, "digits").toInt(&digitsOk);
    if (!countOk || count < 0 || !seedOk || !digitsOk || digits < 0 || digits > 250)
        return QStringLiteral("--generate takes a count, --seed a number, --digits 0-250");
    setup.scanner.generate(count, seed, digits);
    return {};
}

QString setClock(const QCommandLineParser& parser, SimSetup& setup)
{
    const QString text = value(parser, "clock");
    const QDateTime start = QDateTime::fromString(text, Qt::ISODate);
    // A time that does not exist is a clock gone wrong, answered as it stands.
    const auto wrong = ScannerState::parseFields(text);
    // A real time takes the first branch. 2026-13-40T25:61:62 makes an invalid QDateTime, so its
    // separate fields are used instead and set as raw clock bytes, provided the year is at most
    // 2099. Text that yields no fields is a usage error.
    if (start.isValid())
        setup.scanner.setClock(start);
    else if (wrong && wrong->year <= 2099)
        setup.scanner.setWrongClock(csp2::toClockBytes(*wrong));
    else
        return QStringLiteral("bad --clock \"%1\"").arg(text);
    return {};
}

QString setDeviceId(const QCommandLineParser& parser, SimSetup& setup)
{
    if (!parseHex(value(parser, "device-id"), setup.scanner.deviceId))
        return QStringLiteral("--device-id takes 16 hex digits");
    return {};
}

QString setSoftwareVersion(const QCommandLineParser& parser, SimSetup& setup)
{
    const QByteArray text = value(parser, "software-version").toLatin1();
    csp2::SoftwareVersion& version = setup.scanner.softwareVersion;
    if (text.size() > static_cast<qsizetype>(version.size()))
        return QStringLiteral("--software-version takes up to 8 characters");
    // Clears the default first, so that a shorter text leaves none of it behind: "V2" becomes V, 2
    // and six zero bytes, where a plain copy over SIM01.00 would give V2M01.00.
    version.fill(0);
    std::copy(text.begin(), text.end(), version.begin());
    return {};
}

QString setProtocol(const QCommandLineParser& parser, SimSetup& setup)
{
    return byteValue(value(parser, "protocol"), "protocol", setup.scanner.protocol);
}

QString setStatus(const QCommandLineParser& parser, SimSetup& setup)
{
    return byteValue(value(parser, "status"), "status", setup.scanner.status);
}

QString setStateFile(const QCommandLineParser& parser, SimSetup& setup)
{
    setup.serve.stateFile = value(parser, "state");
    return {};
}

QString setBaud(const QCommandLineParser& parser, SimSetup& setup)
{
    // The --baud text is not even looked at in this case, so --baud 0 together with --no-pacing is
    // accepted.
    if (parser.isSet(QStringLiteral("no-pacing")))
        return {}; // no pacing at all, whatever the speed
    bool ok = false;
    // Stored before it is checked: after bad text baud holds 0, not nullopt, so the caller has to
    // give up on the error, as main does.
    setup.serve.baud = value(parser, "baud").toInt(&ok);
    if (!ok || *setup.serve.baud <= 0)
        return QStringLiteral("--baud takes a positive number");
    return {};
}

QString noPacing(const QCommandLineParser&, SimSetup& setup)
{
    // ServeOptions starts out at 9600, so pacing has to be taken away explicitly; an empty
    // optional is what stands for none.
    setup.serve.baud.reset();
    return {};
}

QString setCradleFile(const QCommandLineParser& parser, SimSetup& setup)
{
    setup.serve.cradleFile = value(parser, "cradle");
    return {};
}

QString addFaults(const QCommandLineParser& parser, SimSetup& setup)
{
    // Faults are appended in the order typed. Those before a bad one are already in the list when
    // its error is returned.
    for (const QString& text : parser.values(QStringLiteral("fault"))) {
        QString error;
        const auto parsed = parseFault(text, error);
        if (!parsed)
            return error;
        setup.serve.faults.push_back(*parsed);
    }
    return {};
}

} // namespace

const std::vector<SimOption>& simOptions()
{
    // Built once, on the first call, and shared by main, which registers the rows with the parser,
    // and applyOptions, which carries them out. A new option therefore needs just a row here,
    // placed after the rows whose effect it builds on.
    static const std::vector<SimOption> table{
        // The clock first: the generated barcodes are stamped from it.
        {{QStringLiteral("clock"),
          QStringLiteral("Start the scanner's clock at this local time (default: the host's); a time that does "
                         "not exist, such as 2026-13-40T25:61:62, is a clock gone wrong, answered as it "
                         "stands until the clock is set."),
          QStringLiteral("YYYY-MM-DDTHH:MM:SS")},
         setClock},
        {{QStringLiteral("memory"), QStringLiteral("Load the barcodes from FILE."), QStringLiteral("FILE")},
         loadMemory},
        {{QStringLiteral("generate"), QStringLiteral("Generate COUNT barcodes (after any --memory ones)."),
          QStringLiteral("COUNT")},
         generate},
        {{QStringLiteral("seed"), QStringLiteral("Seed of the generated barcodes (default 1)."), QStringLiteral("N"),
          QStringLiteral("1")}},
        {{QStringLiteral("digits"), QStringLiteral("Digits of each generated barcode, 0-250 (default 13)."),
          QStringLiteral("N"), QStringLiteral("13")}},
        {{QStringLiteral("device-id"),
          QStringLiteral("The 8-byte device ID as 16 hex digits (default 000A1B2C3D4E5F60)."), QStringLiteral("HEX")},
         setDeviceId},
        {{QStringLiteral("software-version"),
          QStringLiteral("Software version text, up to 8 characters (default SIM01.00)."), QStringLiteral("TEXT")},
         setSoftwareVersion},
        {{QStringLiteral("protocol"), QStringLiteral("Protocol version byte (default 1)."), QStringLiteral("N")},
         setProtocol},
        {{QStringLiteral("status"), QStringLiteral("System status byte (default 0)."), QStringLiteral("N")}, setStatus},
        {{QStringLiteral("state"), QStringLiteral("Write the scanner's state to FILE after each command."),
          QStringLiteral("FILE")},
         setStateFile},
        {{QStringLiteral("baud"), QStringLiteral("Pace the line at N baud, 11 bit times a byte (default 9600)."),
          QStringLiteral("N"), QStringLiteral("9600")},
         setBaud},
        {{QStringLiteral("no-pacing"), QStringLiteral("Send and take bytes as fast as the pseudo-terminal goes.")},
         noPacing},
        {{QStringLiteral("cradle"),
          QStringLiteral("Answer only while FILE exists, as a scanner does only while it sits in its cradle."),
          QStringLiteral("FILE")},
         setCradleFile},
        {{QStringLiteral("fault"), QStringLiteral("Inject a fault (see FAULT above); repeatable."),
          QStringLiteral("FAULT")},
         addFaults},
    };
    return table;
}

QString applyOptions(const QCommandLineParser& parser, SimSetup& setup)
{
    // An option that was not typed is skipped, so its default text in the table never reaches its
    // function. Without --baud, for instance, the speed is the 9600 that ServeOptions starts with,
    // and the two defaults have to be changed together.
    for (const SimOption& row : simOptions())
        if (row.apply && parser.isSet(row.option))
            if (const QString error = row.apply(parser, setup); !error.isEmpty())
                return error;
    return {};
}
