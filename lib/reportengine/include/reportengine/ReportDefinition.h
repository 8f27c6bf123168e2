#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace reportengine
{

// Report: rows, may group; List: rows only; Aggregate: one row per distinct value of the
// groupBy fields, with computed columns; Labels: one label per row on a sheet of labels;
// Variance: the counts of a stock-take against its catalogue, in sections.
enum class Layout { Report, List, Aggregate, Labels, Variance };
enum class ExportFormat { Pdf, Csv, Xlsx };

// A computed column of an aggregate: the number of rows, or the smallest or largest value of a field.
enum class Aggregate { None, Count, First, Last };

// What a stock-take works out for a row from the catalogue and the barcode itself. A count or
// an aggregate shows Name and Check beside its fields; a variance shows these alone.
enum class StockValue {
    None,
    Section,    // which part of the variance the row belongs to
    Barcode,    // the catalogue's barcode, or the scan's where it lists none
    Type,       // the symbology it was scanned in
    Name,       // the item's name, or "not in the catalogue"
    Location,   // where it was counted, after a location marker
    ListedAt,   // the catalogue's location of the item
    Expected,   // the catalogue's quantity
    Counted,    // the scans that count for it
    Difference, // counted less expected
    Value,      // the difference at the item's price
    Check,      // whether the barcode's check digit and length fit its symbology
};

struct Column {
    QString field; // empty for a count or a stock value
    QString heading;
    double widthMm = 40;
    Aggregate aggregate = Aggregate::None;
    bool symbol = false; // drawn as the barcode symbol of its value
    StockValue value = StockValue::None;
};

// Whether the column holds numbers: an XLSX export writes them as number cells, a page aligns them right.
bool isNumberColumn(const Column& column);

// Where a stock-take's values come from. The catalogue is a table in the same database as the
// report's table (SQLite file or PostgreSQL database), read in the same transaction.
struct StockSettings {
    QString catalogue;      // the catalogue's table; empty: none
    QString barcodeField;   // the report table's field that holds the barcode
    QString timestampField; // orders the scans, for location markers
    QString markerPrefix;   // a scan starting with it is a location marker...
    QString markerPattern;  // ...or one matching this regular expression
    bool hasMarkers() const { return !markerPrefix.isEmpty() || !markerPattern.isEmpty(); }
};

// A sheet of equal labels in rows and columns; lengths in millimetres. Pitch is the distance
// from one label's edge to the next one's.
struct LabelSheet {
    QString paper = QStringLiteral("A4");
    double paperWidth = 210;
    double paperHeight = 297;
    int across = 3;
    int down = 8;
    double marginLeft = 7.2;
    double marginTop = 12.9;
    double labelWidth = 63.5;
    double labelHeight = 33.9;
    double pitchAcross = 66;
    double pitchDown = 33.9;
    int perSheet() const { return across * down; }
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
    QStringList groupBy;    // an aggregate's grouping fields
    QString symbologyField; // names each row's symbology, for symbol columns; empty: Code 128
    LabelSheet sheet;
    QString countLabel = QStringLiteral("Count");
    QString totalLabel = QStringLiteral("Total count");
    ExportFormat exportFormat = ExportFormat::Pdf;
    QString exportFile;
    bool exportHeadings = true;
    bool spreadsheetSafe = true; // CSV: a cell a spreadsheet would run as a formula starts with '
    std::optional<StockSettings> stock;
};

// Whether a report's rows are worked out in memory from one pass over its table: a variance,
// or an aggregate broken down by location markers (which depend on the rows before).
inline bool computedInMemory(const ReportDefinition& definition)
{
    return definition.layout == Layout::Variance || (definition.stock && definition.stock->hasMarkers());
}

// Throws ReportError naming the file and the fault.
ReportDefinition parseDefinition(const QByteArray& json, const QString& name);
ReportDefinition loadDefinition(const QString& path);

// The column with "symbol": true, or -1.
qsizetype symbolColumn(const ReportDefinition& definition);

std::optional<ExportFormat> formatForFile(const QString& fileName);
// The format a file of that name is written in: its extension's, else the definition's.
ExportFormat exportFormat(const ReportDefinition& definition, const QString& fileName);
QString formatName(ExportFormat format);

} // namespace reportengine
