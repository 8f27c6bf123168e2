#include "app/CommandLine.h"

#include "scanlet/CommandLine.h"
#include "scanlet/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

std::optional<int> answerCommandLine(int argc, char** argv)
{
    // A core application of its own: a display is not needed to print, and may not be there.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scanlet"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SCANLET_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Scanlet - CS1504 Bar Code Extraction Software: downloads the barcodes of a Symbol CS1504\n"
                       "scanner into a database table, erases its memory, reads and sets its clock, and reports.\n"
                       "It takes no arguments; see its Help menu, and scanlet-cli, scanlet-db and scanlet-report\n"
                       "for the same work without a window.\n"
                       "\n"
                       "The windowing system's own options (-platform, -display, ...) are taken as Qt takes them."));
    const scanlet::StandardOptions standard = scanlet::addStandardOptions(parser);
    // The windowing system's own options (-platform, -display, ...) are not errors here.
    parser.parse(app.arguments());
    if (scanlet::printedHelpOrVersion(parser, standard, QStringLiteral("scanlet"), SCANLET_VERSION))
        return scanlet::kExitOk;
    return std::nullopt;
}
