// scanlet-report DEFINITION [--title T] [--to FILE.pdf|.csv|.xlsx]: a report to a file, for scripts.
#include "reportengine/DefinitionSearch.h"
#include "reportengine/ReportRunner.h"
#include "scanlet/ScanletAliases.h"
#include "scanlet/ScanletReports.h"
#include "scanlet/version.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

namespace
{

// Writing a file needs no display; without one, Qt would refuse to start.
void useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scanlet-report"));
    QApplication::setApplicationVersion(QStringLiteral(SCANLET_VERSION));
    scanlet::useScanletAliases();
    scanlet::useScanletReportFolder();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Produces a report from a report definition into a PDF, CSV or XLSX file.\n"
                       "A bare definition name is looked for in: %1.")
            .arg(reportengine::definitionSearchPath().join(QStringLiteral(", then "))));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("DEFINITION"),
                                 QStringLiteral("The report definition, e.g. \"barcode report.rpt\"."));
    const QCommandLineOption title(QStringLiteral("title"),
                                   QStringLiteral("The report's title (default: the definition's)."),
                                   QStringLiteral("T"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("The file to write; its extension (.pdf, .csv, .xlsx) picks the format "
                                               "(default: the file the definition names)."),
                                QStringLiteral("FILE"));
    parser.addOption(title);
    parser.addOption(to);
    parser.process(app);

    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "scanlet-report: name one report definition; see --help.\n");
        return 2;
    }
    reportengine::ReportRequest request;
    request.definition = parser.positionalArguments().constFirst();
    request.title = parser.value(title);
    request.destination = reportengine::Destination::File;
    request.outputFile = parser.value(to);
    try {
        reportengine::runReport(request);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scanlet-report: %s\n", e.what());
        return 1;
    }
    return 0;
}
