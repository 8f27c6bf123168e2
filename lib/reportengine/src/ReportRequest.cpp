#include "reportengine/ReportRequest.h"

#include "reportengine/DefinitionSearch.h"
#include "reportengine/Exporters.h"
#include "reportengine/TableReader.h"

#include "Fail.h"

#include <QFileInfo>

namespace reportengine
{
namespace
{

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
    if (context.title.isEmpty())
        context.title =
            context.definition.title.isEmpty() ? QFileInfo(path).completeBaseName() : context.definition.title;
    return {std::move(context), parseSelectionFormula(request.selectionFormula)};
}

QString outputFileFor(const PreparedReport& report, const QString& requestedFile)
{
    return requestedFile.isEmpty() ? report.context.definition.exportFile : requestedFile;
}

std::vector<Row> readRows(const PreparedReport& report)
{
    TableReader reader(report.context.definition, report.selection);
    std::vector<Row> rows;
    Row row;
    while (reader.next(row))
        rows.push_back(row);
    return rows;
}

void writeReportFile(const PreparedReport& report, const QString& requestedFile)
{
    TableReader reader(report.context.definition, report.selection);
    const QString fileName = outputFileFor(report, requestedFile);
    if (fileName.isEmpty())
        fail(QStringLiteral("The report \"%1\" names no output file; give one (for example with --to).")
                 .arg(report.context.definition.name));
    writeFile(reader, report.context, fileName);
}

} // namespace reportengine
