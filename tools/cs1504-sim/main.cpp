// cs1504-sim: a virtual CS1504 scanner on a pseudo-terminal, for tests, benchmarks and demos.
#include "Faults.h"
#include "SimOptions.h"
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

// Prints the pseudo-terminal's path as the first line of the output, then answers on it until
// the input closes or a signal stops it.
int serve(SimSetup& setup)
{
    // The server keeps a reference to setup.scanner, so setup must outlive it; main holds setup
    // until this function returns.
    SimServer server(setup.scanner, setup.serve);
    try {
        server.open();
    } catch (const scanlet::Error& error) {
        // The reason goes to standard error, and standard output stays empty, so a reader waiting
        // for the device path does not take the message for one.
        std::fprintf(stderr, "%s: %s\n", qPrintable(kProgram), error.what());
        return scanlet::kExitFailure;
    }
    std::printf("%s\n", qPrintable(server.devicePath()));
    // Standard output is fully buffered when it is a pipe, and serve() does not return until the
    // scanner is stopped. Without the flush a test that waits for the path would see nothing and
    // time out.
    std::fflush(stdout);
    return server.serve();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QStringLiteral(SCANLET_VERSION));

    QCommandLineParser parser;
    // The fault syntax comes after the description and before the option list, which is where the
    // help of --fault points with "see FAULT above".
    parser.setApplicationDescription(QString::fromLatin1(kDescription) + QLatin1Char('\n') + faultSyntaxHelp());
    const scanlet::StandardOptions standard = scanlet::addStandardOptions(parser);
    for (const SimOption& row : simOptions())
        parser.addOption(row.option);
    // parse() only reports a failure, whereas process() would print its own message and exit, so
    // the error can go through usage() like the others.
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());
    // Comes before the checks of arguments and values, so --help still prints when the rest of the
    // line has a bad value such as --baud x.
    if (scanlet::printedHelpOrVersion(parser, standard, kProgram, SCANLET_VERSION))
        return scanlet::kExitOk;
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    SimSetup setup;
    // All options are applied before the pseudo-terminal is opened, so a usage error prints no
    // device path.
    if (const QString error = applyOptions(parser, setup); !error.isEmpty())
        return usage(error);
    return serve(setup);
}
