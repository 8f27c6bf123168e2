// scanlet-cli: the scanner's commands without a window, over the scanner library's entry points.
#include "Csv.h"

#include "csp2/Binding.h"
#include "csp2/Records.h"
#include "csp2/csp2.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/version.h"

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

const char* kHelp = "Usage: scanlet-cli --port PORT COMMAND [ARGS]\n"
                    "\n"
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
                    "Options: --help, --version.\n"
                    "\n"
                    "Exit status: 0 success, 1 other failure, 2 usage error, 3 the port cannot be opened,\n"
                    "4 the scanner does not answer, 5 the scanner's answer is bad or refused,\n"
                    "6 reading or writing the port failed, 7 the CSV file cannot be written.\n";

using Library = csp2::EntryPoints;

Library bindLibrary()
{
    const csp2::BindResult bound = csp2::bind(csp2ProcAddress);
    if (bound.missing != 0)
        throw std::runtime_error("the scanner library has no entry point " + std::to_string(bound.missing));
    return bound.entryPoints;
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

// Throws the library's reason, with the exit status that goes with it.
struct Failure {
    int status;
    QString message;
};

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
    QByteArray csv = csvRow(scanlet::barcodeFields());
    std::array<char, 256> packet{};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length =
            check(lib.packet(packet.data(), i, static_cast<int32_t>(packet.size())), "barcode packet");
        if (length < 6)
            throw Failure{
                kBadAnswer,
                QStringLiteral("barcode %1 is a packet of %2 bytes, too short to hold a barcode").arg(i).arg(length)};
        char stamp[32] = {};
        char name[40] = {};
        lib.timeStampText(packet.data() + length - 4, stamp, sizeof stamp - 1);
        lib.symbologyName(static_cast<unsigned char>(packet[1]), name, sizeof name - 1);
        csv += csvRow({QString::fromLatin1(packet.data() + 2, length - 6), QString::fromLatin1(name),
                       QString::fromLatin1(stamp)});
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

// COMn gives index n-1; a device path is mapped to COM1 through the library's own environment rule.
int portIndex(const QString& port)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,2})$"), QRegularExpression::CaseInsensitiveOption);
    if (const auto match = com.match(port); match.hasMatch()) {
        const int n = match.captured(1).toInt();
        return n >= 1 && n <= 16 ? n - 1 : -1;
    }
    if (port.startsWith(QLatin1Char('/'))) {
        qputenv("SCANLET_COM1", port.toLocal8Bit());
        return 0;
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::printf("scanlet-cli %s\n", SCANLET_VERSION);
        return kOk;
    }

    QString port;
    QString csvFile;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--port") || arg == QLatin1String("--csv")) {
            if (i + 1 >= args.size())
                return usage(QStringLiteral("%1 needs a value").arg(arg));
            (arg == QLatin1String("--port") ? port : csvFile) = args[++i];
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("unknown option %1").arg(arg));
        } else {
            positional << arg;
        }
    }
    if (port.isEmpty())
        return usage(QStringLiteral("--port is required, e.g. --port COM1"));
    if (positional.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = positional.takeFirst();
    const QStringList known{QStringLiteral("info"), QStringLiteral("download"), QStringLiteral("erase"),
                            QStringLiteral("get-time"), QStringLiteral("set-time")};
    if (!known.contains(command))
        return usage(QStringLiteral("unknown command %1").arg(command));
    if (!csvFile.isEmpty() && command != QLatin1String("download"))
        return usage(QStringLiteral("--csv belongs to download"));
    if (positional.size() > (command == QLatin1String("set-time") ? 1 : 0))
        return usage(QStringLiteral("too many arguments for %1").arg(command));

    QDateTime newTime = QDateTime::currentDateTime();
    if (command == QLatin1String("set-time") && !positional.isEmpty() && positional.first() != QLatin1String("now")) {
        newTime = QDateTime::fromString(positional.first(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!newTime.isValid())
            return usage(QStringLiteral("set-time takes now or YYYY-MM-DDTHH:MM:SS, not %1").arg(positional.first()));
    }
    const int index = portIndex(port);
    if (index < 0)
        return usage(QStringLiteral("unknown port %1: use COM1 ... COM16 or a device path").arg(port));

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
        std::fprintf(stderr, "scanlet-cli: %s\n", qPrintable(failure.message));
        return failure.status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scanlet-cli: %s\n", error.what());
        return kOtherFailure;
    }
    return kOk;
}
