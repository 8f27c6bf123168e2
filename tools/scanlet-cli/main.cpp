// scanlet-cli: the scanner's commands without a window, over the scanner library's entry points.
#include "Csv.h"

#include "csp2/Context.h"
#include "csp2/Packet.h"
#include "csp2/Records.h"
#include "csp2/csp2.h"
#include "scanlet/PortMap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSaveFile>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace
{

// Exit status by kind of failure.
enum Exit {
    kOk = 0,
    kOtherFailure = 1,
    kUsage = 2,
    kPortFailure = 3,
    kNoAnswer = 4,
    kBadAnswer = 5,
    kPortIoFailure = 6,
    kOutputFailure = 7,
};

const char* kDescription =
    "Talks to a Symbol CS1504 scanner through Scanlet's scanner library.\n"
    "\n"
    "PORT is COM1 ... COM16 (mapped as the library maps them: SCANLET_COMn, the port map file,\n"
    "then the serial devices present, USB adapters first) or a device path such as /dev/ttyUSB0.\n"
    "\n"
    "Commands:\n"
    "  info                      the scanner's identity and how many barcodes it holds\n"
    "  download [--csv FILE]     every stored barcode as CSV (RFC 4180) on standard output or\n"
    "                            in FILE; the scanner's memory is not erased\n"
    "  erase                     erase the barcodes stored in the scanner\n"
    "  get-time                  print the scanner's clock as YYYY-MM-DDTHH:MM:SS\n"
    "  set-time [now|YYYY-MM-DDTHH:MM:SS]\n"
    "                            set the scanner's clock (default: now, local time)\n"
    "\n"
    "Exit status: 0 success, 1 other failure, 2 usage error, 3 the port cannot be opened,\n"
    "4 the scanner does not answer, 5 the scanner's answer is bad or refused,\n"
    "6 reading or writing the port failed, 7 the CSV file cannot be written.";

struct Library {
    Csp2OpenPortFn openPort;
    Csp2UploadFn upload;
    Csp2DeviceIdFn deviceId;
    Csp2ProtocolFn protocol;
    Csp2SystemStatusFn systemStatus;
    Csp2SoftwareVersionFn softwareVersion;
    Csp2PacketFn packet;
    Csp2TimeStampTextFn timeStampText;
    Csp2SymbologyNameFn symbologyName;
    Csp2EraseMemoryFn eraseMemory;
    Csp2ReadClockFn readClock;
    Csp2SetClockFn setClock;
    Csp2FinishFn finish;
};

template <typename Fn> Fn entry(int32_t ordinal)
{
    void* address = csp2ProcAddress(ordinal);
    if (!address)
        throw std::runtime_error("the scanner library has no entry point " + std::to_string(ordinal));
    return reinterpret_cast<Fn>(address);
}

Library bindLibrary()
{
    return {entry<Csp2OpenPortFn>(17),   entry<Csp2UploadFn>(20),        entry<Csp2DeviceIdFn>(7),
            entry<Csp2ProtocolFn>(11),   entry<Csp2SystemStatusFn>(15),  entry<Csp2SoftwareVersionFn>(14),
            entry<Csp2PacketFn>(9),      entry<Csp2TimeStampTextFn>(32), entry<Csp2SymbologyNameFn>(5),
            entry<Csp2EraseMemoryFn>(1), entry<Csp2ReadClockFn>(16),     entry<Csp2SetClockFn>(29),
            entry<Csp2FinishFn>(19)};
}

int exitFor(int32_t result)
{
    switch (result) {
    case Csp2ErrBadPortIndex:
    case Csp2ErrNoSuchDevice:
    case Csp2ErrPermission:
    case Csp2ErrDeviceBusy:
    case Csp2ErrOpenFailed:
    case Csp2ErrNoPortOpen:
        return kPortFailure;
    case Csp2ErrNoAnswer:
    case Csp2ErrTimeout:
        return kNoAnswer;
    case Csp2ErrCrc:
    case Csp2ErrNak:
    case Csp2ErrMalformed:
    case Csp2ErrTooLong:
        return kBadAnswer;
    case Csp2ErrIo:
        return kPortIoFailure;
    default:
        return kOtherFailure;
    }
}

// A failure with the exit status that goes with it.
class Failure : public std::exception
{
  public:
    Failure(int status, QString message) : m_status(status), m_message(std::move(message)), m_what(m_message.toUtf8())
    {
    }
    int status() const { return m_status; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

  private:
    int m_status;
    QString m_message;
    QByteArray m_what;
};

// Throws the library's reason for a failed call.
int32_t check(int32_t result, const char* what)
{
    if (result < 0)
        throw Failure{exitFor(result), QStringLiteral("%1 failed (%2): %3")
                                           .arg(QLatin1String(what))
                                           .arg(result)
                                           .arg(QString::fromUtf8(csp2LastErrorText()))};
    return result;
}

void print(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

QString hexBytes(const char* bytes, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

void info(const Library& lib)
{
    const int32_t count = check(lib.upload(), "upload");
    char buffer[32] = {};
    const int32_t idLength = check(lib.deviceId(buffer, 9), "device ID");
    print(QStringLiteral("Device ID: %1").arg(hexBytes(buffer, idLength)));
    print(QStringLiteral("Protocol: %1").arg(check(lib.protocol(), "protocol")));
    print(QStringLiteral("System status: %1").arg(check(lib.systemStatus(), "system status")));
    check(lib.softwareVersion(buffer, sizeof buffer - 1), "software version");
    print(QStringLiteral("Software version: %1").arg(QString::fromLatin1(buffer)));
    print(QStringLiteral("Barcodes: %1").arg(count));
}

QByteArray downloadCsv(const Library& lib)
{
    const int32_t count = check(lib.upload(), "upload");
    QByteArray csv =
        csvRow({QStringLiteral("Barcode number"), QStringLiteral("Barcode type"), QStringLiteral("Timestamp")});
    std::array<char, 256> packet{};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length =
            check(lib.packet(packet.data(), i, static_cast<int32_t>(packet.size())), "barcode packet");
        const auto fields = csp2::slicePacket(packet, length);
        if (!fields)
            throw Failure{
                kBadAnswer,
                QStringLiteral("barcode %1 is a packet of %2 bytes, too short to hold a barcode").arg(i).arg(length)};
        char stamp[32] = {};
        char name[40] = {};
        lib.timeStampText(fields->timeStamp.data(), stamp, sizeof stamp - 1);
        lib.symbologyName(fields->symbology, name, sizeof name - 1);
        csv += csvRow({QString::fromLatin1(fields->barcode.data(), static_cast<qsizetype>(fields->barcode.size())),
                       QString::fromLatin1(name), QString::fromLatin1(stamp)});
    }
    return csv;
}

void writeOutput(const QByteArray& data, const QString& file)
{
    if (file.isEmpty()) {
        if (std::fwrite(data.constData(), 1, static_cast<std::size_t>(data.size()), stdout) !=
                static_cast<std::size_t>(data.size()) ||
            std::fflush(stdout) != 0)
            throw Failure{kOutputFailure, QStringLiteral("cannot write to standard output")};
        return;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw Failure{kOutputFailure, QStringLiteral("cannot write %1: %2").arg(file, out.errorString())};
}

csp2::ClockBytes clockBytes(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return csp2::toClockBytes({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

QString clockText(const csp2::ClockBytes& bytes)
{
    const csp2::DateTimeFields f = csp2::fromClockBytes(bytes);
    const QDateTime clock(QDate(f.year, f.month, f.day), QTime(f.hours, f.minutes, f.seconds));
    if (clock.isValid())
        return clock.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return QStringLiteral("%1-%2-%3T%4:%5:%6 (not a valid time)")
        .arg(f.year)
        .arg(f.month)
        .arg(f.day)
        .arg(f.hours)
        .arg(f.minutes)
        .arg(f.seconds);
}

int usage(const QString& message)
{
    std::fprintf(stderr, "scanlet-cli: %s\nTry scanlet-cli --help.\n", qPrintable(message));
    return kUsage;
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

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("The scanner's port: COMn or a device path."), QStringLiteral("PORT"));
    const QCommandLineOption csvOption(QStringLiteral("csv"),
                                       QStringLiteral("download: write the CSV to FILE, not to standard output."),
                                       QStringLiteral("FILE"));
    parser.addOptions({portOption, csvOption});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command and its arguments (above)."),
                                 QStringLiteral("COMMAND [ARGS]"));
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return kOk;
    }
    if (parser.isSet(version)) {
        std::printf("scanlet-cli %s\n", SCANLET_VERSION);
        return kOk;
    }

    const QString port = parser.value(portOption);
    const QString csvFile = parser.value(csvOption);
    QStringList positional = parser.positionalArguments();
    if (port.isEmpty())
        return usage(QStringLiteral("--port is required, e.g. --port COM1"));
    if (positional.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = positional.takeFirst();
    const QStringList known{QStringLiteral("info"), QStringLiteral("download"), QStringLiteral("erase"),
                            QStringLiteral("get-time"), QStringLiteral("set-time")};
    if (!known.contains(command))
        return usage(QStringLiteral("unknown command %1").arg(command));
    if (parser.isSet(csvOption) && command != QLatin1String("download"))
        return usage(QStringLiteral("--csv belongs to download"));
    if (positional.size() > (command == QLatin1String("set-time") ? 1 : 0))
        return usage(QStringLiteral("too many arguments for %1").arg(command));

    QDateTime newTime = QDateTime::currentDateTime();
    if (command == QLatin1String("set-time") && !positional.isEmpty() && positional.first() != QLatin1String("now")) {
        newTime = QDateTime::fromString(positional.first(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!newTime.isValid())
            return usage(QStringLiteral("set-time takes now or YYYY-MM-DDTHH:MM:SS, not %1").arg(positional.first()));
    }
    csp2::PortMap portMap = scanlet::portMap();
    const int index = portIndex(port, portMap);
    if (index < 0)
        return usage(QStringLiteral("unknown port %1: use COM1 ... COM16 or a device path").arg(port));
    csp2::library().setPortMap(std::move(portMap));

    try {
        const Library lib = bindLibrary();
        check(lib.openPort(index), "opening the port");
        if (command == QLatin1String("info")) {
            info(lib);
        } else if (command == QLatin1String("download")) {
            writeOutput(downloadCsv(lib), csvFile);
        } else if (command == QLatin1String("erase")) {
            check(lib.eraseMemory(), "erase");
            print(QStringLiteral("The scanner's memory is erased."));
        } else if (command == QLatin1String("get-time")) {
            csp2::ClockBytes time{};
            check(lib.readClock(time.data()), "reading the clock");
            lib.finish();
            print(clockText(time));
        } else {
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
