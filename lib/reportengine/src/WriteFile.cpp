#include "Fail.h"
#include "reportengine/Exporters.h"

#include <QFileInfo>
#include <QSaveFile>

namespace reportengine
{

void write(ExportFormat format, RowSource& rows, const ReportContext& context, QIODevice& out)
{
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

void writeFile(RowSource& rows, const ReportContext& context, const QString& fileName)
{
    const ExportFormat format = exportFormat(context.definition, fileName);
    // Written beside the target and renamed over it only when complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("The report \"%1\" cannot write \"%2\": %3.")
                 .arg(context.definition.name, QFileInfo(fileName).absoluteFilePath(), file.errorString()));
    write(format, rows, context, file);
    if (!file.commit())
        fail(QStringLiteral("The report \"%1\" could not finish \"%2\": %3.")
                 .arg(context.definition.name, QFileInfo(fileName).absoluteFilePath(), file.errorString()));
}

} // namespace reportengine
