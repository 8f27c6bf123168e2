/*
 * Carries out one report request: prepares the data and selection, then sends them to the one
 * destination named in the request. Only a preview hands back a window; printing and file output
 * return nullptr. A missing or failing printer and an unknown destination end in fail().
 */
#include "reportengine/ReportRunner.h"

#include "Fail.h"
#include "reportengine/Exporters.h"
#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportSnapshot.h"
#include "reportengine/TableReader.h"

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
        fail(QStringLiteral("The report \"%1\" cannot be printed: no default printer is set up. Set one "
                            "up in the system's printer settings, or print from the preview window.")
                 .arg(context.definition.name));
    QPrinter device(printer, QPrinter::HighResolution);
    device.setFullPage(true);
    device.setDocName(context.title);
    paintReport(rows, context, device);
    // QPrinter reports trouble through its state, so it is read once painting is done.
    if (device.printerState() == QPrinter::Error)
        fail(QStringLiteral("The printer \"%1\" failed while printing the report \"%2\".")
                 .arg(printer.printerName(), context.definition.name));
}

} // namespace

PreviewWindow* runReport(const ReportRequest& request, QWidget* previewParent)
{
    PreparedReport report = prepareReport(request);
    switch (request.destination) {
    case Destination::Preview: {
        // The snapshot copies what it needs from the report first, because the next line moves the
        // report into the window.
        auto snapshot = std::make_unique<ReportSnapshot>(report.context.definition, report.selection);
        auto* window = new PreviewWindow(std::move(report), std::move(snapshot), previewParent);
        // The window deletes itself when closed, so a caller must not use the returned pointer
        // after that.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return window;
    }
    case Destination::Printer: {
        TableReader reader(report.context.definition, report.selection);
        toPrinter(reader, report.context);
        return nullptr;
    }
    case Destination::File:
        writeReportFile(report, request.outputFile);
        return nullptr;
    }
    // Reached for a value outside the enumeration: 7 gives "The destination 7 is not one of...".
    fail(QStringLiteral("The destination %1 is not one of 0 (preview window), 1 (default printer), 2 (file).")
             .arg(std::uint32_t(request.destination)));
}

} // namespace reportengine
