#include "reportengine/ReportDefinition.h"

#include "Fail.h"
#include "files/ConfigFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace reportengine
{
namespace
{

constexpr qint64 MaxDefinitionBytes = 1 << 20;

class Reader
{
  public:
    explicit Reader(const QString& name) : m_name(name) {}

    [[noreturn]] void fail(const QString& what) const
    {
        reportengine::fail(QStringLiteral("The report definition \"%1\" is not valid: %2.").arg(m_name, what));
    }

    void onlyKeys(const QJsonObject& object, const QString& where, const QSet<QString>& known) const
    {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!known.contains(it.key()))
                fail(QStringLiteral("%1 has the unknown key \"%2\"").arg(where, it.key()));
    }

    QString text(const QJsonObject& object, const QString& key, const QString& where, bool required,
                 const QString& fallback = {}) const
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) {
            if (required)
                fail(QStringLiteral("%1 lacks \"%2\"").arg(where, key));
            return fallback;
        }
        if (!value.isString() || (required && value.toString().isEmpty()))
            fail(QStringLiteral("\"%1\" of %2 must be a non-empty text").arg(key, where));
        return value.toString();
    }

    QJsonObject object(const QJsonObject& parent, const QString& key, bool required) const
    {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined() && !required)
            return {};
        if (!value.isObject())
            fail(QStringLiteral("\"%1\" must be an object").arg(key));
        return value.toObject();
    }

  private:
    QString m_name;
};

Column readColumn(const Reader& reader, const QJsonValue& value, qsizetype index)
{
    const QString where = QStringLiteral("column %1").arg(index + 1);
    if (value.isString() && !value.toString().isEmpty())
        return Column{value.toString(), value.toString()};
    if (!value.isObject())
        reader.fail(where + QStringLiteral(" must be a field name or an object"));
    const QJsonObject object = value.toObject();
    reader.onlyKeys(object, where, {"field", "heading", "width"});
    Column column;
    column.field = reader.text(object, "field", where, true);
    column.heading = reader.text(object, "heading", where, false, column.field);
    if (object.contains("width")) {
        const QJsonValue width = object.value("width");
        if (!width.isDouble() || width.toDouble() < 1 || width.toDouble() > 1000)
            reader.fail(where + QStringLiteral(": \"width\" must be a number of millimetres from 1 to 1000"));
        column.widthMm = width.toDouble();
    }
    return column;
}

SortKey readSortKey(const Reader& reader, const QJsonValue& value, qsizetype index)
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
        if (!object.value("descending").isBool())
            reader.fail(where + QStringLiteral(": \"descending\" must be true or false"));
        key.descending = object.value("descending").toBool();
    }
    return key;
}

std::optional<ExportFormat> formatNamed(const QString& name)
{
    for (ExportFormat format : {ExportFormat::Pdf, ExportFormat::Csv, ExportFormat::Xlsx})
        if (name == formatName(format))
            return format;
    return std::nullopt;
}

ExportFormat readFormat(const Reader& reader, const QString& text)
{
    if (const auto format = formatNamed(text))
        return *format;
    reader.fail(QStringLiteral("the export format \"%1\" is not one of pdf, csv, xlsx").arg(text));
}

} // namespace

ReportDefinition parseDefinition(const QByteArray& json, const QString& name)
{
    const Reader reader(name);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        reader.fail(QStringLiteral("JSON error at byte %1: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        reader.fail(QStringLiteral("the file must hold one JSON object"));
    const QJsonObject root = document.object();
    reader.onlyKeys(root, QStringLiteral("the definition"),
                    {"title", "data", "layout", "columns", "order", "group", "countLabel", "totalLabel", "export"});

    ReportDefinition definition;
    definition.name = name;
    definition.title = reader.text(root, "title", "the definition", false);

    const QJsonObject data = reader.object(root, "data", true);
    reader.onlyKeys(data, "\"data\"", {"alias", "table"});
    definition.alias = reader.text(data, "alias", "\"data\"", true);
    definition.table = reader.text(data, "table", "\"data\"", true);

    const QString layout = reader.text(root, "layout", "the definition", false, "report");
    if (layout != "report" && layout != "list")
        reader.fail(QStringLiteral("\"layout\" must be \"report\" or \"list\", not \"%1\"").arg(layout));
    definition.layout = layout == "list" ? Layout::List : Layout::Report;

    const QJsonValue columns = root.value("columns");
    if (!columns.isArray() || columns.toArray().isEmpty())
        reader.fail(QStringLiteral("\"columns\" must be a list of at least one column"));
    for (const QJsonValue& column : columns.toArray())
        definition.columns.append(readColumn(reader, column, definition.columns.size()));

    const QJsonValue order = root.value("order");
    if (!order.isUndefined() && !order.isArray())
        reader.fail(QStringLiteral("\"order\" must be a list"));
    for (const QJsonValue& key : order.toArray())
        definition.order.append(readSortKey(reader, key, definition.order.size()));

    if (root.contains("group")) {
        if (definition.layout == Layout::List)
            reader.fail(QStringLiteral("a list has no groups; use \"layout\": \"report\""));
        const QJsonObject group = reader.object(root, "group", true);
        reader.onlyKeys(group, "\"group\"", {"field", "heading"});
        definition.groupField = reader.text(group, "field", "\"group\"", true);
        definition.groupHeading = reader.text(group, "heading", "\"group\"", false, definition.groupField);
    }
    definition.countLabel = reader.text(root, "countLabel", "the definition", false, definition.countLabel);
    definition.totalLabel = reader.text(root, "totalLabel", "the definition", false, definition.totalLabel);

    const QJsonObject exportPart = reader.object(root, "export", false);
    reader.onlyKeys(exportPart, "\"export\"", {"format", "file", "headings", "spreadsheetSafe"});
    definition.exportFormat = readFormat(reader, reader.text(exportPart, "format", "\"export\"", false, "pdf"));
    definition.exportFile = reader.text(exportPart, "file", "\"export\"", false);
    if (exportPart.contains("headings")) {
        if (!exportPart.value("headings").isBool())
            reader.fail(QStringLiteral("\"headings\" of \"export\" must be true or false"));
        definition.exportHeadings = exportPart.value("headings").toBool();
    }
    if (exportPart.contains("spreadsheetSafe")) {
        if (!exportPart.value("spreadsheetSafe").isBool())
            reader.fail(QStringLiteral("\"spreadsheetSafe\" of \"export\" must be true or false"));
        definition.spreadsheetSafe = exportPart.value("spreadsheetSafe").toBool();
    }
    return definition;
}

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

std::optional<ExportFormat> formatForFile(const QString& fileName)
{
    return formatNamed(QFileInfo(fileName).suffix().toLower());
}

ExportFormat exportFormat(const ReportDefinition& definition, const QString& fileName)
{
    return formatForFile(fileName).value_or(definition.exportFormat);
}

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
    return {};
}

} // namespace reportengine
