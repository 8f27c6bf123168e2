/*
 * Exports a report's rows to a named file: the target is checked against the report's own table,
 * the format chosen and the output opened, then one exporter fills it and a commit finishes it.
 */
#include "Fail.h"
#include "dataset/DatabaseError.h"
#include "dataset/TableFiles.h"
#include "files/OutputFile.h"
#include "reportengine/Exporters.h"

#include <QFileInfo>

namespace reportengine
{

void write(ExportFormat format, RowSource& rows, const ReportContext& context, QIODevice& out)
{
    // A new format needs its own case; with no default, a value without one writes nothing.
    switch (format) {
    case ExportFormat::Pdf:
        writePdf(rows, context, out);
        return;
    case ExportFormat::Csv:
        writeCsv(rows, context, out);
        return;
    case ExportFormat::Xlsx:
        writeXlsx(rows, context, out);
        return;
    }
}

// Also called before printing to a file. A DatabaseError is rethrown as a report failure that
// names the definition.
void refuseOntoTable(const ReportDefinition& definition, const QString& fileName)
{
    try {
        dataset::refuseOutputOntoTable(fileName, definition.alias, definition.table);
    } catch (const dataset::DatabaseError& error) {
        fail(QStringLiteral("The report \"%1\": %2").arg(definition.name, error.message()));
    }
}

void writeFile(RowSource& rows, const ReportContext& context, const QString& fileName)
{
    // Must precede open(), so a refused name is never opened for writing.
    refuseOntoTable(context.definition, fileName);
    const ExportFormat format = exportFormat(context.definition, fileName);
    // A regular file is written beside its name and renamed over it only when complete; a
    // device, a FIFO or standard output ("-") is written where it stands, never replaced.
    files::OutputFile file(fileName);
    // "-" must not go through absoluteFilePath(), which would show it as a file in the working
    // folder.
    const QString shown = file.replacedWhole() ? QFileInfo(fileName).absoluteFilePath() : file.displayName();
    if (!file.open())
        fail(QStringLiteral("The report \"%1\" cannot write \"%2\": %3.")
                 .arg(context.definition.name, shown, file.errorString()));
    write(format, rows, context, file.device());
    // An exporter that throws skips this commit, so a partial export is not renamed over the old
    // file.
    if (!file.commit())
        fail(QStringLiteral("The report \"%1\" could not finish \"%2\": %3.")
                 .arg(context.definition.name, shown, file.errorString()));
}

} // namespace reportengine
