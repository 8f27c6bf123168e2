#pragma once

#include "reportengine/ReportRequest.h"

class QWidget;

namespace reportengine
{

class PreviewWindow;

// Produces the report at the request's destination. For the preview it returns the window it
// opened, owned by previewParent (or by nobody, deleted on close); otherwise nullptr. Throws
// ReportError.
PreviewWindow* runReport(const ReportRequest& request, QWidget* previewParent = nullptr);

} // namespace reportengine
