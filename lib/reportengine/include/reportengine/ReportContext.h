#pragma once

#include "reportengine/ReportDefinition.h"

#include <QDateTime>
#include <QString>

namespace reportengine
{

// What one run of a report draws on every page besides the rows.
struct ReportContext {
    ReportDefinition definition;
    QString title;
    QDateTime printed;
};

} // namespace reportengine
