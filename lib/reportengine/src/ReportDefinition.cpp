/*
 * Turns a report's JSON definition into a ReportDefinition, stopping at the first fault with a
 * message that names the part at fault. loadDefinition reads a bounded file and hands its bytes to
 * parseDefinition, which fills one definition step by step. readGrouping, readSymbols and
 * readStock then check the parts against each other and fill in what follows from them, so they
 * must run after the columns, order and symbology are read. The small functions at the end answer
 * questions about columns and export formats for the code that draws and exports.
 */
#include "reportengine/ReportDefinition.h"

#include "DefinitionReader.h"
#include "files/ConfigFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace reportengine
{
namespace
{

// 1048576 bytes; readConfigFile gets this as its limit.
constexpr qint64 MaxDefinitionBytes = 1 << 20;

// The same table serves the lookup and the list in the error message, so a layout added here is
// accepted and named in both.
constexpr std::array<std::pair<const char*, Layout>, 5> Layouts{{
    {"report", Layout::Report},
    {"list", Layout::List},
    {"aggregate", Layout::Aggregate},
    {"labels", Layout::Labels},
    {"variance", Layout::Variance},
}};

// These texts also become the default headings, so changing one changes what a report shows.
// StockValue::None has no entry, and so no definition can ask for it by name.
constexpr std::array<std::pair<const char*, StockValue>, 11> StockValues{{
    {"section", StockValue::Section},
    {"barcode", StockValue::Barcode},
    {"type", StockValue::Type},
    {"name", StockValue::Name},
    {"location", StockValue::Location},
    {"listedAt", StockValue::ListedAt},
    {"expected", StockValue::Expected},
    {"counted", StockValue::Counted},
    {"difference", StockValue::Difference},
    {"value", StockValue::Value},
    {"check", StockValue::Check},
}};

// The heading is the definition's own word with a capital, "expected" becoming "Expected".
// ListedAt needs its own case, as "listedAt" would come out as "ListedAt".
QString defaultHeading(StockValue value)
{
    switch (value) {
    case StockValue::ListedAt:
        return QStringLiteral("Listed at");
    default:
        for (const auto& [text, known] : StockValues)
            if (known == value) {
                QString heading = QLatin1String(text);
                heading[0] = heading[0].toUpper();
                return heading;
            }
    }
    return {};
}

// Aggregate::None is left out, so a column that names an aggregate always gets a computed one.
constexpr std::array<std::pair<const char*, Aggregate>, 3> Aggregates{{
    {"count", Aggregate::Count},
    {"first", Aggregate::First},
    {"last", Aggregate::Last},
}};

// The match is exact, capitals included: "count" is found and "Count" is not. An unknown name
// gives nullopt, and the caller words the error.
template <typename T, std::size_t N>
std::optional<T> named(const std::array<std::pair<const char*, T>, N>& table, const QString& name)
{
    for (const auto& [text, value] : table)
        if (name == QLatin1String(text))
            return value;
    return std::nullopt;
}

template <typename T, std::size_t N> QString names(const std::array<std::pair<const char*, T>, N>& table)
{
    QStringList all;
    for (const auto& entry : table)
        all.append(QLatin1String(entry.first));
    return all.join(QStringLiteral(", "));
}

// A computed column: the aggregate's name, and the field of a first or last.
void readAggregate(const DefinitionReader& reader, const QJsonObject& object, const QString& where, Column& column)
{
    const QString name = reader.text(object, "aggregate", where, true);
    const std::optional<Aggregate> aggregate = named(Aggregates, name);
    if (!aggregate)
        reader.fail(QStringLiteral("\"aggregate\" of %1 is \"%2\", not one of %3").arg(where, name, names(Aggregates)));
    // Reached only with a value, as reader.fail does not return.
    column.aggregate = *aggregate;
    if (column.aggregate == Aggregate::Count) {
        // A field is refused rather than ignored, since a count is of rows and would not change
        // with the field.
        if (object.contains("field"))
            reader.fail(QStringLiteral("%1 counts rows and takes no \"field\"").arg(where));
        column.heading = reader.text(object, "heading", where, false, QStringLiteral("Count"));
        return;
    }
    // A first or last needs its field. With the field "Time" and no heading, the column is headed
    // "First Time" or "Last Time".
    column.field = reader.text(object, "field", where, true);
    column.heading = reader.text(
        object, "heading", where, false,
        (column.aggregate == Aggregate::First ? QStringLiteral("First ") : QStringLiteral("Last ")) + column.field);
}

Column readColumn(const DefinitionReader& reader, const QJsonValue& value, qsizetype index)
{
    // index counts from 0 and messages from 1, so index 2 is reported as "column 3".
    const QString where = QStringLiteral("column %1").arg(index + 1);
    // The short form: a bare string is both field and heading, and the other settings keep their
    // defaults. An empty string falls through to the error below.
    if (value.isString() && !value.toString().isEmpty())
        return Column{value.toString(), value.toString()};
    if (!value.isObject())
        reader.fail(where + QStringLiteral(" must be a field name or an object"));
    const QJsonObject object = value.toObject();
    reader.onlyKeys(object, where, {"field", "heading", "width", "aggregate", "symbol", "value"});
    Column column;
    // A column is one of three kinds, tested in this order: a stock-take value, an aggregate or a
    // plain field. The first two refuse the keys that would make them another kind, and only a
    // plain field can be a symbol.
    if (object.contains("value")) {
        for (const char* key : {"field", "aggregate", "symbol"})
            if (object.contains(key))
                reader.fail(QStringLiteral("%1 shows a stock-take's \"value\" and takes no \"%2\"").arg(where, key));
        const QString name = reader.text(object, "value", where, true);
        const std::optional<StockValue> value = named(StockValues, name);
        if (!value)
            reader.fail(
                QStringLiteral("\"value\" of %1 is \"%2\", not one of %3").arg(where, name, names(StockValues)));
        column.value = *value;
        column.heading = reader.text(object, "heading", where, false, defaultHeading(*value));
    } else if (object.contains("aggregate")) {
        readAggregate(reader, object, where, column);
        if (object.contains("symbol"))
            reader.fail(QStringLiteral("%1 is computed and cannot be drawn as a \"symbol\"").arg(where));
    } else {
        column.field = reader.text(object, "field", where, true);
        column.heading = reader.text(object, "heading", where, false, column.field);
        column.symbol = reader.flag(object, "symbol", where, false);
    }
    // Read for all three kinds of column; without the key, the default width of Column stays.
    if (object.contains("width")) {
        const QJsonValue width = object.value("width");
        // Text such as "50" is refused, not converted. The limits themselves, 1 and 1000, are
        // accepted.
        if (!width.isDouble() || width.toDouble() < 1 || width.toDouble() > 1000)
            reader.fail(where + QStringLiteral(": \"width\" must be a number of millimetres from 1 to 1000"));
        column.widthMm = width.toDouble();
    }
    return column;
}

// A bare string sorts ascending by that field; the object form is needed only to sort descending.
SortKey readSortKey(const DefinitionReader& reader, const QJsonValue& value, qsizetype index)
{
    const QString where = QStringLiteral("order entry %1").arg(index + 1);
    if (value.isString() && !value.toString().isEmpty())
        return SortKey{value.toString(), false};
    if (!value.isObject())
        reader.fail(where + QStringLiteral(" must be a field name or an object"));
    const QJsonObject object = value.toObject();
    reader.onlyKeys(object, where, {"field", "descending"});
    SortKey key{reader.text(object, "field", where, true), false};
    if (object.contains("descending")) {
        // toBool gives false for a value that is not a boolean, so without this test "descending":
        // "yes" would quietly sort ascending.
        if (!object.value("descending").isBool())
            reader.fail(where + QStringLiteral(": \"descending\" must be true or false"));
        key.descending = object.value("descending").toBool();
    }
    return key;
}

// Compares with formatName, so the names are spelt in one place only. Capitals matter here, and
// formatForFile lower-cases its suffix first.
std::optional<ExportFormat> formatNamed(const QString& name)
{
    for (ExportFormat format : {ExportFormat::Pdf, ExportFormat::Csv, ExportFormat::Xlsx})
        if (name == formatName(format))
            return format;
    return std::nullopt;
}

ExportFormat readFormat(const DefinitionReader& reader, const QString& text)
{
    if (const auto format = formatNamed(text))
        return *format;
    // No return follows, which holds only as long as reader.fail never returns.
    reader.fail(QStringLiteral("the export format \"%1\" is not one of pdf, csv, xlsx").arg(text));
}

// One row per distinct value of the grouping fields, so every other value shown must be computed.
void readGrouping(const DefinitionReader& reader, const QJsonObject& root, ReportDefinition& definition)
{
    const QJsonValue groupBy = root.value("groupBy");
    if (definition.layout != Layout::Aggregate) {
        // Only a missing key is undefined, so "groupBy": null is refused here as well.
        if (!groupBy.isUndefined())
            reader.fail(QStringLiteral("\"groupBy\" belongs to an aggregate; use \"layout\": \"aggregate\""));
        for (qsizetype i = 0; i < definition.columns.size(); ++i)
            if (definition.columns[i].aggregate != Aggregate::None)
                reader.fail(
                    QStringLiteral("column %1 is an \"aggregate\", which needs \"layout\": \"aggregate\"").arg(i + 1));
        return;
    }
    if (!groupBy.isArray() || groupBy.toArray().isEmpty())
        reader.fail(QStringLiteral("an aggregate needs \"groupBy\", a list of at least one field name"));
    for (const QJsonValue& field : groupBy.toArray()) {
        // Earlier entries have all been appended by now, so the size plus 1 is the position of the
        // entry at fault.
        if (!field.isString() || field.toString().isEmpty())
            reader.fail(
                QStringLiteral("entry %1 of \"groupBy\" must be a field name").arg(definition.groupBy.size() + 1));
        definition.groupBy.append(field.toString());
    }
    for (qsizetype i = 0; i < definition.columns.size(); ++i) {
        const Column& column = definition.columns[i];
        // Stock-take values pass here because they are not fields of the table; readStock decides
        // later which of them may stand.
        if (column.aggregate == Aggregate::None && column.value == StockValue::None &&
            !definition.groupBy.contains(column.field))
            reader.fail(QStringLiteral("column %1 shows the field \"%2\", which is not in \"groupBy\"; show a "
                                       "grouped field or an \"aggregate\"")
                            .arg(i + 1)
                            .arg(column.field));
    }
    // LocationCounts sorts by a field's position in groupBy, so a field outside the list would
    // have no key to compare.
    for (qsizetype i = 0; i < definition.order.size(); ++i)
        if (!definition.groupBy.contains(definition.order[i].field))
            reader.fail(QStringLiteral("order entry %1 names \"%2\", which is not in \"groupBy\"")
                            .arg(i + 1)
                            .arg(definition.order[i].field));
    // Without an order, rows sort ascending by the grouping fields as listed: a groupBy of "Shelf"
    // and "Barcode" sorts by shelf, then by barcode within a shelf.
    if (definition.order.isEmpty())
        for (const QString& field : std::as_const(definition.groupBy))
            definition.order.append(SortKey{field, false});
    // The symbology of a row is taken from its grouping keys, so the field has to be one of them.
    if (!definition.symbologyField.isEmpty() && !definition.groupBy.contains(definition.symbologyField))
        reader.fail(
            QStringLiteral("\"symbology\" names \"%1\", which is not in \"groupBy\"").arg(definition.symbologyField));
}

void readSymbols(const DefinitionReader& reader, const QJsonObject& root, ReportDefinition& definition)
{
    qsizetype symbols = 0;
    for (const Column& column : std::as_const(definition.columns))
        symbols += column.symbol ? 1 : 0;
    // Holds for every layout, and symbolColumn relies on it when it returns the first symbol it
    // finds.
    if (symbols > 1)
        reader.fail(QStringLiteral("only one column may be a \"symbol\""));
    if (definition.layout != Layout::Labels) {
        if (root.contains("labels"))
            reader.fail(QStringLiteral("\"labels\" belongs to a label sheet; use \"layout\": \"labels\""));
        return;
    }
    // Reached for label sheets only; with the test above, a sheet has exactly one symbol column.
    if (symbols == 0)
        reader.fail(QStringLiteral("a label sheet needs one column with \"symbol\": true, the barcode it draws"));
    definition.sheet = readLabelSheet(reader, reader.object(root, "labels", false));
}

// A stock-take: where its catalogue and barcodes are, and which columns it may show where.
void readStock(const DefinitionReader& reader, const QJsonObject& root, ReportDefinition& definition)
{
    const bool variance = definition.layout == Layout::Variance;
    if (root.contains("stock")) {
        const QJsonObject part = reader.object(root, "stock", true);
        reader.onlyKeys(part, "\"stock\"", {"catalogue", "barcode", "timestamp", "marker"});
        StockSettings stock;
        stock.catalogue = reader.text(part, "catalogue", "\"stock\"", false);
        stock.barcodeField = reader.text(part, "barcode", "\"stock\"", true);
        stock.timestampField = reader.text(part, "timestamp", "\"stock\"", false);
        if (part.contains("marker")) {
            const QJsonObject marker = reader.object(part, "marker", true);
            reader.onlyKeys(marker, "\"marker\" of \"stock\"", {"prefix", "pattern"});
            stock.markerPrefix = reader.text(marker, "prefix", "\"marker\"", false);
            stock.markerPattern = reader.text(marker, "pattern", "\"marker\"", false);
            // The two are equal when both are empty or both are given, and either case is refused.
            // A prefix alone or a pattern alone passes.
            if (stock.markerPrefix.isEmpty() == stock.markerPattern.isEmpty())
                reader.fail(QStringLiteral("\"marker\" of \"stock\" takes one of \"prefix\" and \"pattern\""));
            // With a prefix only, the pattern is empty, which is a valid expression and passes.
            if (!QRegularExpression(stock.markerPattern).isValid())
                reader.fail(QStringLiteral("the \"pattern\" of \"marker\" is no regular expression: %1")
                                .arg(QRegularExpression(stock.markerPattern).errorString()));
            if (stock.timestampField.isEmpty())
                reader.fail(QStringLiteral("a location \"marker\" needs the \"timestamp\" field that orders the "
                                           "scans"));
        }
        // Stored only once the marker has been checked; the tests below read it from the
        // definition.
        definition.stock = stock;
        if (stock.hasMarkers()) {
            if (definition.layout != Layout::Aggregate && !variance)
                reader.fail(QStringLiteral("a location \"marker\" belongs to an aggregate or a variance"));
            // An aggregate's rows then break down by location, a group each.
            if (definition.layout == Layout::Aggregate) {
                // A non-empty groupField is what makes LineBuilder::lineCount allow for group
                // lines. Nothing is overwritten, as parseDefinition has already refused "group" in
                // an aggregate.
                definition.groupField = QStringLiteral("Location");
                definition.groupHeading = QStringLiteral("Location");
            }
        }
    }
    if (variance) {
        // stock is optional for the other layouts; here it must be present and name a catalogue,
        // as a variance compares against it.
        if (!definition.stock || definition.stock->catalogue.isEmpty())
            reader.fail(QStringLiteral("a variance needs \"stock\" with its \"catalogue\" and \"barcode\""));
        for (const char* key : {"order", "group", "groupBy"})
            if (root.contains(key))
                reader.fail(
                    QStringLiteral("a variance orders and groups its rows itself and takes no \"%1\"").arg(key));
        // Gives the sections their header and footer lines. No heading is set, because groupHeader
        // prints a variance's section name alone.
        definition.groupField = QStringLiteral("Section");
    }
    for (qsizetype i = 0; i < definition.columns.size(); ++i) {
        const Column& column = definition.columns[i];
        const QString where = QStringLiteral("column %1").arg(i + 1);
        // A plain field and an aggregate both leave value at None, so this refuses the two of
        // them.
        if (variance && column.value == StockValue::None)
            reader.fail(where + QStringLiteral(" shows a field; a variance shows stock-take \"value\"s only"));
        // From here on, only stock-take values outside a variance are left to check. A variance
        // may show any of them.
        if (column.value == StockValue::None || variance)
            continue;
        // This test comes before the one for the name, which dereferences stock.
        if (!definition.stock)
            reader.fail(where + QStringLiteral(" shows a stock-take's \"value\", which needs \"stock\""));
        if (definition.layout == Layout::Labels)
            reader.fail(where + QStringLiteral(": a label sheet shows no stock-take \"value\""));
        if (column.value == StockValue::Name && definition.stock->catalogue.isEmpty())
            reader.fail(where + QStringLiteral(" shows the item's name, which needs the \"catalogue\" of \"stock\""));
        // Name and check can be added to a row of the table; the rest, such as expected or
        // difference, are refused outside a variance.
        if (column.value != StockValue::Name && column.value != StockValue::Check)
            reader.fail(where + QStringLiteral(" may show the \"name\" or the \"check\" only, as the rows are "
                                               "the table's; the others belong to a variance"));
    }
    // An aggregate's row keeps its grouping keys only, so a barcode outside them could not be told
    // for the row.
    if (definition.stock && definition.layout == Layout::Aggregate) {
        if (!definition.groupBy.contains(definition.stock->barcodeField))
            reader.fail(QStringLiteral("\"barcode\" of \"stock\" names \"%1\", which is not in \"groupBy\"")
                            .arg(definition.stock->barcodeField));
    }
}

} // namespace

// Decides both how a cell is exported and how it is aligned: writeCsv writes such cells as numbers
// and PagePainter sets them to the right. Among the aggregates only a count qualifies, as a first
// or last is a text from the table.
bool isNumberColumn(const Column& column)
{
    switch (column.value) {
    case StockValue::Expected:
    case StockValue::Counted:
    case StockValue::Difference:
    case StockValue::Value:
        return true;
    default:
        return column.aggregate == Aggregate::Count;
    }
}

// name appears in the definition and goes to the reader for its messages; it is not opened as a
// file here.
ReportDefinition parseDefinition(const QByteArray& json, const QString& name)
{
    const DefinitionReader reader(name);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        reader.fail(QStringLiteral("JSON error at byte %1: %2").arg(error.offset).arg(error.errorString()));
    // An array is valid JSON too and would pass the parser, so the object is tested apart.
    if (!document.isObject())
        reader.fail(QStringLiteral("the file must hold one JSON object"));
    const QJsonObject root = document.object();
    reader.onlyKeys(root, QStringLiteral("the definition"),
                    {"title", "data", "layout", "columns", "order", "group", "groupBy", "symbology", "labels",
                     "countLabel", "totalLabel", "export", "stock"});

    ReportDefinition definition;
    definition.name = name;
    definition.title = reader.text(root, "title", "the definition", false);

    const QJsonObject data = reader.object(root, "data", true);
    reader.onlyKeys(data, "\"data\"", {"alias", "table"});
    definition.alias = reader.text(data, "alias", "\"data\"", true);
    definition.table = reader.text(data, "table", "\"data\"", true);

    const QString layout = reader.text(root, "layout", "the definition", false, "report");
    // The layout is settled before the group, grouping, symbol and stock checks, which all depend
    // on it.
    const std::optional<Layout> known = named(Layouts, layout);
    if (!known)
        reader.fail(QStringLiteral("\"layout\" must be one of %1, not \"%2\"").arg(names(Layouts), layout));
    definition.layout = *known;

    const QJsonValue columns = root.value("columns");
    // A missing "columns" is no array either and ends here with the same message.
    if (!columns.isArray() || columns.toArray().isEmpty())
        reader.fail(QStringLiteral("\"columns\" must be a list of at least one column"));
    // The list's size before the append is the new column's index from 0, which readColumn uses
    // for its messages.
    for (const QJsonValue& column : columns.toArray())
        definition.columns.append(readColumn(reader, column, definition.columns.size()));

    const QJsonValue order = root.value("order");
    // A missing order is allowed: toArray then gives an empty list and the loop does nothing.
    if (!order.isUndefined() && !order.isArray())
        reader.fail(QStringLiteral("\"order\" must be a list"));
    for (const QJsonValue& key : order.toArray())
        definition.order.append(readSortKey(reader, key, definition.order.size()));

    if (root.contains("group")) {
        if (definition.layout == Layout::Aggregate)
            reader.fail(QStringLiteral("an aggregate groups its rows by \"groupBy\", not \"group\""));
        // Only a plain report takes a group of its own; for "list" the message reads "a list has
        // no groups".
        if (definition.layout != Layout::Report)
            reader.fail(QStringLiteral("a %1 has no groups; use \"layout\": \"report\"")
                            .arg(definition.layout == Layout::Labels ? QStringLiteral("label sheet") : layout));
        const QJsonObject group = reader.object(root, "group", true);
        reader.onlyKeys(group, "\"group\"", {"field", "heading"});
        // The heading falls back to the field, so grouping by "Shelf" gives headers such as
        // "Shelf: A1".
        definition.groupField = reader.text(group, "field", "\"group\"", true);
        definition.groupHeading = reader.text(group, "heading", "\"group\"", false, definition.groupField);
    }
    // A field name, when it is given: an empty one would name no field, like any other.
    if (root.contains("symbology"))
        definition.symbologyField = reader.text(root, "symbology", "the definition", true);
    // The order of these three matters: readGrouping needs columns, order and symbologyField, and
    // readStock needs the groupBy that it fills. readStock may also set groupField.
    readGrouping(reader, root, definition);
    readSymbols(reader, root, definition);
    readStock(reader, root, definition);
    // The fallback is the value the definition already holds, so the defaults of ReportDefinition
    // stay in force when a key is missing. The two export flags below work the same way.
    definition.countLabel = reader.text(root, "countLabel", "the definition", false, definition.countLabel);
    definition.totalLabel = reader.text(root, "totalLabel", "the definition", false, definition.totalLabel);

    const QJsonObject exportPart = reader.object(root, "export", false);
    reader.onlyKeys(exportPart, "\"export\"", {"format", "file", "headings", "spreadsheetSafe"});
    // Without a format, the export is a PDF.
    definition.exportFormat = readFormat(reader, reader.text(exportPart, "format", "\"export\"", false, "pdf"));
    definition.exportFile = reader.text(exportPart, "file", "\"export\"", false);
    definition.exportHeadings = reader.flag(exportPart, "headings", "\"export\"", definition.exportHeadings);
    definition.spreadsheetSafe = reader.flag(exportPart, "spreadsheetSafe", "\"export\"", definition.spreadsheetSafe);
    return definition;
}

// A file that cannot be read is reported with its whole path; faults inside it are reported with
// the file name only.
ReportDefinition loadDefinition(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Only a regular file, and only so much of it: a FIFO or a device would hang the read.
    const files::ConfigRead read = files::readConfigFile(path, MaxDefinitionBytes);
    if (read.status == files::ConfigRead::Status::Missing)
        fail(QStringLiteral("The report definition \"%1\" cannot be read: it does not exist.").arg(path));
    if (read.status == files::ConfigRead::Status::Refused)
        fail(QStringLiteral("The report definition \"%1\" cannot be read: %2").arg(path, read.problem));
    return parseDefinition(read.bytes, name);
}

// Returns the index of the symbol column, or -1 without one. PagePainter chooses its line height
// by this, so one symbol column makes every line of the report taller.
qsizetype symbolColumn(const ReportDefinition& definition)
{
    for (qsizetype i = 0; i < definition.columns.size(); ++i)
        if (definition.columns[i].symbol)
            return i;
    return -1;
}

// Takes what follows the last dot and ignores capitals: "stock.june.CSV" gives Csv. A name with no
// suffix or another one, such as "stock.txt", gives nullopt.
std::optional<ExportFormat> formatForFile(const QString& fileName)
{
    return formatNamed(QFileInfo(fileName).suffix().toLower());
}

// The file name wins over the definition: "out.xlsx" is exported as Xlsx even if the definition
// says pdf, while "out.txt" follows the definition.
ExportFormat exportFormat(const ReportDefinition& definition, const QString& fileName)
{
    return formatForFile(fileName).value_or(definition.exportFormat);
}

// These names are matched against the definition's "format" and against lower-cased file suffixes,
// so they must stay in lower case.
QString formatName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    }
    // Reached only for a value outside the three named formats.
    return {};
}

} // namespace reportengine
