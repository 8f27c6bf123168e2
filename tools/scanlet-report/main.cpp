// scanlet-report DEFINITION [--title T] [--select FORMULA] [--to FILE.pdf|.csv|.xlsx]: a report to a
// file, for scripts.
#include "reportengine/DefinitionSearch.h"
#include "reportengine/ReportDefinition.h"
#include "reportengine/ReportRequest.h"
#include "scanlet/CommandLine.h"
#include "scanlet/FileSizeLimit.h"
#include "scanlet/ScanletAliases.h"
#include "scanlet/ScanletReports.h"
#include "scanlet/version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <variant>

namespace
{

// Serves both as the Qt application name and as the prefix of error messages.
const QString kProgram = QStringLiteral("scanlet-report");

// Called right after each application object is constructed, so whichever one is live, the work
// under it starts from the same name, version, aliases and report folder.
void nameProgram()
{
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QStringLiteral(SCANLET_VERSION));
    scanlet::useScanletAliases();
    scanlet::useScanletReportFolder();
}

// The request on the command line, or the exit status when there is none to run (--help,
// --version, a usage error).
std::variant<reportengine::ReportRequest, int> parseArguments(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Produces a report from a report definition into a PDF, CSV or XLSX file.\n"
                       "A bare definition name is looked for in: %1.\n"
                       "\n"
                       "A selection formula compares fields with quoted texts, joined by \"and\"; the texts "
                       "are data, never SQL. Examples:\n"
                       "  --select \"{Timestamp} >= '2026-12-01' and {Barcode type} = 'EAN-13'\"\n"
                       "  --select \"{Timestamp} >= '2026-12-18' and {Timestamp} < '2026-12-19'\"\n"
                       "  --select \"{Barcode type} <> 'Code 39'\"\n"
                       "\n"
                       "Exit status: 0 success, 1 failure, 2 usage error.")
            .arg(reportengine::definitionSearchPath().join(QStringLiteral(", then "))));
    const scanlet::StandardOptions standard = scanlet::addStandardOptions(parser);
    parser.addPositionalArgument(QStringLiteral("DEFINITION"),
                                 QStringLiteral("The report definition, e.g. \"barcode report.rpt\"."));
    const QCommandLineOption title(QStringLiteral("title"),
                                   QStringLiteral("The report's title (default: the definition's)."),
                                   QStringLiteral("T"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("The file to write; its extension (.pdf, .csv, .xlsx; no other) picks "
                                               "the format (default: the file the definition names)."),
                                QStringLiteral("FILE"));
    const QCommandLineOption select(
        QStringLiteral("select"),
        QStringLiteral("Only the rows the selection formula selects: comparisons {Field} op 'text' (op one of = <> < "
                       "<= > >=) joined by \"and\" (default: every row)."),
        QStringLiteral("FORMULA"));
    parser.addOption(title);
    parser.addOption(select);
    parser.addOption(to);
    // parse() only reports a bad command line, whereas process() would print and exit by itself;
    // this way the status travels back through main.
    if (!parser.parse(app.arguments()))
        return scanlet::usageError(kProgram, parser.errorText());
    // Tested before the definition is counted, so that --help and --version work without one.
    if (scanlet::printedHelpOrVersion(parser, standard, kProgram, SCANLET_VERSION))
        return scanlet::kExitOk;
    // A name with a space must be quoted: barcode report.rpt without quotes arrives as two
    // arguments and ends here, as does a command line with no definition.
    if (parser.positionalArguments().size() != 1)
        return scanlet::usageError(kProgram, QStringLiteral("name one report definition, e.g. \"barcode report.rpt\""));
    // An extension that names no format once got PDF bytes under its name (x.docx).
    if (const QString suffix = QFileInfo(parser.value(to)).suffix();
        !suffix.isEmpty() && !reportengine::formatForFile(parser.value(to)))
        return scanlet::usageError(kProgram,
                                   QStringLiteral("--to %1: the extension .%2 names no format; use .pdf, .csv or .xlsx")
                                       .arg(parser.value(to), suffix));
    // value() gives an empty string for an option that was not given, so an empty title, formula
    // or output file stands for the default. A --to name without an extension, such as "out", also
    // reaches this point, because the check above refuses only a non-empty suffix.
    reportengine::ReportRequest request;
    request.definition = parser.positionalArguments().constFirst();
    request.title = parser.value(title);
    request.selectionFormula = parser.value(select);
    request.destination = reportengine::Destination::File;
    request.outputFile = parser.value(to);
    return request;
}

// Turns an exception into one line on stderr and the failure status, so callers can return its
// result directly.
int failed(const std::exception& error)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(kProgram), error.what());
    return scanlet::kExitFailure;
}

// Needs a live application object of the kind the format requires; main creates it first. An
// exception from writing becomes an exit status here and does not leave main.
int write(const reportengine::PreparedReport& report, const QString& outputFile)
{
    try {
        reportengine::writeReportFile(report, outputFile);
    } catch (const std::exception& e) {
        return failed(e);
    }
    return scanlet::kExitOk;
}

// A PDF draws text, and Qt's fonts come with a GUI platform; without a display the offscreen one
// serves. CSV and XLSX need neither.
void useOffscreenWithoutDisplay()
{
    // An unset variable and an empty one count alike. All three must be empty: a platform chosen
    // by the user is kept, and either display variable leaves the choice to Qt.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

// Works in two phases: parse and prepare under a temporary application object, then write under a
// second one that suits the format. A usage error, --help or a failed preparation returns from the
// first phase, before any second object exists.
int main(int argc, char** argv)
{
    scanlet::failWritesPastTheFileSizeLimit();
    // The definition says which format is written, and only that says whether the program needs a
    // GUI application object, so the request is read and prepared under a plain one first.
    reportengine::PreparedReport report;
    // Declared outside the block, like the report, because both are needed after the first
    // application object and the parsed request are gone.
    QString outputFile;
    {
        // Qt allows one application object at a time, so the block's end must destroy this one
        // before another is constructed below.
        QCoreApplication app(argc, argv);
        nameProgram();
        const auto parsed = parseArguments(app);
        // get_if yields null when the variant holds the other type. Once the status case has
        // returned, the request is the only alternative left, so the pointer below needs no null
        // check.
        if (const int* status = std::get_if<int>(&parsed))
            return *status;
        const auto* request = std::get_if<reportengine::ReportRequest>(&parsed);
        outputFile = request->outputFile;
        try {
            report = reportengine::prepareReport(*request);
        } catch (const std::exception& e) {
            return failed(e);
        }
    }
    // Used only to settle the format. Without --to, outputFile is empty and the name has to come
    // from the report; write() still receives the --to value as given.
    const QString file = reportengine::outputFileFor(report, outputFile);
    if (reportengine::exportFormat(report.context.definition, file) != reportengine::ExportFormat::Pdf) {
        QCoreApplication app(argc, argv);
        nameProgram();
        return write(report, outputFile);
    }
    // Has to precede the QGuiApplication, which reads QT_QPA_PLATFORM while it is being
    // constructed; setting it later would have no effect.
    useOffscreenWithoutDisplay();
    QGuiApplication app(argc, argv);
    nameProgram();
    return write(report, outputFile);
}
