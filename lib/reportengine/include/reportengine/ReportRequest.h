#pragma once

#include "reportengine/ReportContext.h"
#include "reportengine/RowSource.h"
#include "reportengine/SelectionFormula.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace reportengine
{

enum class Destination : std::uint32_t { Preview = 0, Printer = 1, File = 2 };

struct ReportRequest {
    QString definition; // a bare name is looked up along definitionSearchPath()
    QString title;      // empty: the definition's title
    Destination destination = Destination::Preview;
    QString selectionFormula; // empty: every row
    QString outputFile;       // for Destination::File; empty: the file the definition names
};

// A request made ready to run: its definition found and read, its title settled, its selection
// parsed, and the time that its pages print.
struct PreparedReport {
    ReportContext context;
    QList<Condition> selection;
};

// The clock that dates each run; empty, the system's local time. Tests set a fixed one.
void setReportClock(std::function<QDateTime()> clock);

// Throws ReportError.
PreparedReport prepareReport(const ReportRequest& request);

// The file that a run to a file writes: the one requested, else the one its definition names
// (empty if neither names one).
QString outputFileFor(const PreparedReport& report, const QString& requestedFile);

// Writes the report's rows to outputFileFor(report, requestedFile), in the format its extension
// names (else the definition's). Throws ReportError.
void writeReportFile(const PreparedReport& report, const QString& requestedFile);

} // namespace reportengine
