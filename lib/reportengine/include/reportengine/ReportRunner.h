#pragma once

#include <QString>

#include <cstdint>

class QWidget;

namespace reportengine
{

class PreviewWindow;

enum class Destination : std::uint32_t { Preview = 0, Printer = 1, File = 2 };

struct ReportRequest {
    QString definition; // a bare name is looked up along definitionSearchPath()
    QString title;      // empty: the definition's title
    Destination destination = Destination::Preview;
    QString selectionFormula; // empty: every row
    QString outputFile;       // for Destination::File; empty: the file the definition names
};

// Produces the report. For the preview it returns the window it opened, owned by
// previewParent (or by nobody, deleted on close); otherwise nullptr. Throws ReportError.
PreviewWindow* runReport(const ReportRequest& request, QWidget* previewParent = nullptr);

} // namespace reportengine
