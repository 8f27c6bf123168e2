/*
 * Turns a request into a report ready to run, then writes it to a file. prepareReport loads the
 * definition, settles title and time and parses the selection formula; its result is what
 * outputFileFor and writeReportFile take. The time comes from a clock that setReportClock can
 * replace for the whole process.
 */
#include "reportengine/ReportRequest.h"

#include "reportengine/DefinitionSearch.h"
#include "reportengine/Exporters.h"

#include "BackgroundRows.h"
#include "Fail.h"

#include <QFileInfo>

namespace reportengine
{
namespace
{

// Holds an empty function until setReportClock fills it, and prepareReport then uses the system
// time. No lock guards it, so set it before other threads prepare reports.
std::function<QDateTime()>& reportClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

void setReportClock(std::function<QDateTime()> clock)
{
    reportClock() = std::move(clock);
}

PreparedReport prepareReport(const ReportRequest& request)
{
    const QString path = locateDefinition(request.definition);
    const QDateTime now = reportClock() ? reportClock()() : QDateTime::currentDateTime();
    ReportContext context{loadDefinition(path), request.title, now};
    // The requested title wins, then the definition's, then the file's base name.
    if (context.title.isEmpty())
        context.title =
            context.definition.title.isEmpty() ? QFileInfo(path).completeBaseName() : context.definition.title;
    return {std::move(context), parseSelectionFormula(request.selectionFormula)};
}

QString outputFileFor(const PreparedReport& report, const QString& requestedFile)
{
    return requestedFile.isEmpty() ? report.context.definition.exportFile : requestedFile;
}

void writeReportFile(const PreparedReport& report, const QString& requestedFile)
{
    const QString fileName = outputFileFor(report, requestedFile);
    if (fileName.isEmpty())
        fail(QStringLiteral("The report \"%1\" names no output file; give one (for example with --to).")
                 .arg(report.context.definition.name));
    // Only a PDF numbers its pages, and a label sheet needs no count for that.
    const ReportDefinition& definition = report.context.definition;
    BackgroundRows rows(definition, report.selection,
                        exportFormat(definition, fileName) == ExportFormat::Pdf && definition.layout != Layout::Labels);
    writeFile(rows, report.context, fileName);
}

} // namespace reportengine
