#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace reportengine
{

enum class Layout { Report, List };
enum class ExportFormat { Pdf, Csv, Xlsx };

struct Column {
    QString field;
    QString heading;
    double widthMm = 40;
};

struct SortKey {
    QString field;
    bool descending = false;
};

// One report definition file, as read; the README's "Report definitions" describes the format.
struct ReportDefinition {
    QString name; // the file it came from, to name it in messages
    QString title;
    QString alias;
    QString table;
    Layout layout = Layout::Report;
    QList<Column> columns;
    QList<SortKey> order;
    QString groupField; // empty: no grouping
    QString groupHeading;
    QString countLabel = QStringLiteral("Count");
    QString totalLabel = QStringLiteral("Total count");
    ExportFormat exportFormat = ExportFormat::Pdf;
    QString exportFile;
    bool exportHeadings = true;
    bool spreadsheetSafe = true; // CSV: a cell a spreadsheet would run as a formula starts with '
};

// Throws ReportError naming the file and the fault.
ReportDefinition parseDefinition(const QByteArray& json, const QString& name);
ReportDefinition loadDefinition(const QString& path);

std::optional<ExportFormat> formatForFile(const QString& fileName);
// The format a file of that name is written in: its extension's, else the definition's.
ExportFormat exportFormat(const ReportDefinition& definition, const QString& fileName);
QString formatName(ExportFormat format);

} // namespace reportengine
