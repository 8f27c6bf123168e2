/*
 * Runs a report from start to end in one call: it loads the definition, settles the title, parses
 * the selection, opens a reader on the table and hands that to a preview window, the default
 * printer or a file. The destination decides who consumes the rows; the reader and context are
 * shared by the three paths. Errors leave as exceptions.
 */
#include "reportengine/ReportRunner.h"

#include "reportengine/DefinitionSearch.h"
#include "reportengine/Exporters.h"
#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportError.h"
#include "reportengine/TableReader.h"

#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

namespace reportengine
{
namespace
{

void toPrinter(RowSource& rows, const ReportContext& context)
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull())
        throw ReportError(QStringLiteral("The report \"%1\" cannot be printed: no default printer is set up. Set one "
                                         "up in the system's printer settings, or print from the preview window.")
                              .arg(context.definition.name));
    QPrinter device(printer, QPrinter::HighResolution);
    // Full page puts the origin at the paper's corner instead of the printable area's.
    device.setFullPage(true);
    device.setDocName(context.title);
    paintReport(rows, context, device);
    // QPrinter reports trouble through its state, so it is looked at once painting is over.
    if (device.printerState() == QPrinter::Error)
        throw ReportError(QStringLiteral("The printer \"%1\" failed while printing the report \"%2\".")
                              .arg(printer.printerName(), context.definition.name));
}

void toFile(RowSource& rows, const ReportContext& context, const QString& requested)
{
    const QString fileName = requested.isEmpty() ? context.definition.exportFile : requested;
    if (fileName.isEmpty())
        throw ReportError(QStringLiteral("The report \"%1\" names no output file; give one (for example with --to).")
                              .arg(context.definition.name));
    writeFile(rows, context, fileName);
}

} // namespace

// Returns the window for a preview and null for the other two destinations.
PreviewWindow* runReport(const ReportRequest& request, QWidget* previewParent)
{
    const QString path = locateDefinition(request.definition);
    ReportContext context{loadDefinition(path), request.title, QDateTime::currentDateTime()};
    if (context.title.isEmpty())
        context.title =
            context.definition.title.isEmpty() ? QFileInfo(path).completeBaseName() : context.definition.title;
    const QList<Condition> selection = parseSelectionFormula(request.selectionFormula);

    TableReader reader(context.definition, selection);
    switch (request.destination) {
    case Destination::Preview: {
        std::vector<Row> rows;
        // A negative count would become a huge size_t and make reserve throw.
        rows.reserve(size_t(std::max<qint64>(0, reader.rowCount())));
        Row row;
        while (reader.next(row))
            rows.push_back(row);
        // The rows are all in memory by now, so the reader is done before the context it was built
        // from is moved away.
        auto* window = new PreviewWindow(std::move(context), std::move(rows), previewParent);
        // The window deletes itself when closed; a caller must not use the returned pointer after
        // that.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return window;
    }
    case Destination::Printer:
        toPrinter(reader, context);
        return nullptr;
    case Destination::File:
        toFile(reader, context, request.outputFile);
        return nullptr;
    }
    // Reached when the enum holds a number outside its three names.
    throw ReportError(
        QStringLiteral("The destination %1 is not one of 0 (preview window), 1 (default printer), 2 (file).")
            .arg(std::uint32_t(request.destination)));
}

} // namespace reportengine
