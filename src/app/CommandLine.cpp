#include "app/CommandLine.h"

#include "scanlet/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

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
                       "for the same work without a window."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                  QStringLiteral("Displays this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(help);
    parser.addOption(version);
    // The windowing system's own options (-platform, -display, ...) are not errors here.
    parser.parse(app.arguments());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("scanlet %s\n", SCANLET_VERSION);
        return 0;
    }
    return std::nullopt;
}
