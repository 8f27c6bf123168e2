/*
 * Reads a catalogue CSV file into checked items. The constructor opens the file and settles which
 * column holds which field, from the heading row or from the names given; after that each call of
 * next() takes one record, checks its width, barcode, quantity and price, and compares the barcode
 * with those read before. The column map, the expected width and the current record are shared by
 * all these steps. Faults end in scanlet::fail, with the line where one is known.
 */
#include "CatalogueFile.h"

#include "CsvKind.h"
#include "InputFile.h"

#include "barcodes/Gtin.h"
#include "csv/CsvReader.h"
#include "scanlet/Error.h"

#include <QDir>

namespace
{

// The order is shared with headings(), columnNames() and the indexes passed to hasColumn(), so a
// new field has to take the same place in each.
enum Field { Barcode, Name, Expected, Location, Price, FieldCount };

// The headings each field may carry, compared without regard to case.
const QList<QStringList>& headings()
{
    // The first name in each list is the one that messages use.
    static const QList<QStringList> names{
        {"Barcode", "Barcode number"}, {"Name"}, {"Expected"}, {"Location"}, {"Price"}};
    return names;
}

} // namespace

std::optional<QString> catalogueNumber(QString text, char separator)
{
    text = text.trimmed();
    // Between commas a decimal comma is left as it is and refused below. Between semicolons "1,5"
    // becomes "1.5", while "1.234,50" becomes "1.234.50" and is refused for its two points.
    if (separator != ',')
        text.replace(u',', u'.');
    if (text.isEmpty() || text == u"." || text.count(u'.') > 1)
        return std::nullopt;
    // Signs, exponents and inner spaces are refused here, so "-1" and "1e3" give nullopt; ".5"
    // passes.
    for (QChar c : text)
        if (!c.isDigit() && c != u'.')
            return std::nullopt;
    return text;
}

const QStringList& CatalogueFile::columnNames()
{
    static const QStringList names{"barcode", "name", "expected", "location", "price"};
    return names;
}

CatalogueFile::CatalogueFile(const QString& path, const QStringList& columns)
    : m_path(path == QLatin1String("-") ? QStringLiteral("standard input") : QDir::toNativeSeparators(path))
{
    struct stat opened {
    };
    openInputFile(m_file, path, m_path, QStringLiteral("scanlet-db catalogue import"), opened);
    try {
        m_reader = std::make_unique<csv::Reader>(m_file);
    } catch (const csv::ReadError& error) {
        scanlet::fail(QStringLiteral("%1, %2.").arg(m_path, error.message()));
    }
    m_columns = QList<int>(FieldCount, -1);
    if (columns.isEmpty()) {
        readHeadings();
        return;
    }
    // A name that is not a field, such as "-", takes up a column without being mapped:
    // barcode,-,expected puts Barcode at 0 and Expected at 2, with a width of 3.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (const qsizetype field = columnNames().indexOf(columns[i]); field >= 0)
            m_columns[field] = int(i);
    m_width = columns.size();
}

// Defined here because the header only declares csv::Reader, and unique_ptr needs the complete
// type to delete it.
CatalogueFile::~CatalogueFile() = default;

QString CatalogueFile::kind() const
{
    return csvKind(*m_reader, m_headingLine);
}

qint64 CatalogueFile::line() const
{
    return m_reader->line();
}

void CatalogueFile::failAt(qint64 line, const QString& what) const
{
    scanlet::fail(QStringLiteral("%1, line %2: %3.").arg(m_path).arg(line).arg(what));
}

// Skips lines whose only field is blank. A line of bare separators has several fields, so it is
// returned and left for next() to judge.
bool CatalogueFile::nextRecord()
{
    try {
        while (m_reader->next(m_fields))
            if (m_fields.size() > 1 || !m_fields.first().trimmed().isEmpty())
                return true;
    } catch (const csv::ReadError& error) {
        scanlet::fail(QStringLiteral("%1, %2.").arg(m_path, error.message()));
    }
    return false;
}

// Maps each column by its trimmed heading. An unknown heading is only noted, a repeated one is an
// error, and just Barcode and Expected are required. Columns count from 0 in m_columns and from 1
// in messages.
void CatalogueFile::readHeadings()
{
    if (!nextRecord())
        scanlet::fail(QStringLiteral("%1 is empty: it has no heading row, and no items.").arg(m_path));
    m_headingLine = m_reader->line();
    m_width = m_fields.size();
    QStringList ignored;
    for (qsizetype column = 0; column < m_fields.size(); ++column) {
        const QString heading = m_fields[column].trimmed();
        qsizetype field = 0;
        while (field < FieldCount && !headings()[field].contains(heading, Qt::CaseInsensitive))
            ++field;
        if (field == FieldCount)
            ignored << '"' + m_fields[column] + '"';
        else if (m_columns[field] >= 0)
            failAt(m_headingLine, QStringLiteral("two columns are headed \"%1\" (columns %2 and %3)")
                                      .arg(headings()[field].first())
                                      .arg(m_columns[field] + 1)
                                      .arg(column + 1));
        else
            m_columns[field] = int(column);
    }
    if (m_columns[Barcode] < 0 || m_columns[Expected] < 0)
        failAt(m_headingLine,
               QStringLiteral("no column is headed \"%1\"; the headings are %2. A file without headings is read "
                              "with --columns barcode,name,expected[,location][,price]")
                   .arg(m_columns[Barcode] < 0 ? QStringLiteral("Barcode") : QStringLiteral("Expected"),
                        m_fields.join(QStringLiteral(", "))));
    if (!ignored.isEmpty())
        m_notes << QStringLiteral("Left out the column%1 %2.")
                       .arg(ignored.size() == 1 ? "" : "s", ignored.join(QStringLiteral(", ")));
}

// Reads from the current record without a range check, which is why next() compares the width
// before it calls this.
QString CatalogueFile::field(int column) const
{
    return m_columns[column] < 0 ? QString() : m_fields[m_columns[column]];
}

bool CatalogueFile::next(CatalogueItem& item)
{
    if (!nextRecord())
        return false;
    const qint64 line = m_reader->line();
    if (m_fields.size() != m_width)
        failAt(line, QStringLiteral("%1 fields, where %2 %3")
                         .arg(m_fields.size())
                         .arg(m_headingLine ? QStringLiteral("the headings name") : QStringLiteral("--columns names"))
                         .arg(m_width));
    item.barcode = field(Barcode).trimmed();
    if (item.barcode.isEmpty())
        failAt(line, QStringLiteral("the barcode is empty"));
    item.name = field(Name).trimmed();
    item.location = field(Location).trimmed();
    const QString expected = field(Expected);
    // The quantity is required in every record: an empty one gives nullopt and fails.
    const std::optional<QString> quantity = catalogueNumber(expected, m_reader->separator());
    if (!quantity)
        failAt(line, QStringLiteral("the expected quantity \"%1\" of %2 is not a number of 0 or more")
                         .arg(expected.trimmed(), item.barcode));
    item.expected = *quantity;
    // The caller passes the same item again and again, so the last record's price has to go when
    // this one has none.
    item.price.clear();
    if (const QString price = field(Price); !price.trimmed().isEmpty()) {
        const std::optional<QString> number = catalogueNumber(price, m_reader->separator());
        if (!number)
            failAt(line, QStringLiteral("the price \"%1\" of %2 is not a number of 0 or more")
                             .arg(price.trimmed(), item.barcode));
        item.price = *number;
    }
    // Negative for a barcode that is no GTIN. The others are compared by value, so 96385074 and
    // 00000096385074 are one item, while the rest are compared by their exact text.
    const qint64 gtin = barcodes::gtinValue(item.barcode);
    // Ends in failAt, which does not return, so the inserts below are reached only by a barcode
    // seen for the first time.
    const auto repeated = [&](qint64 earlier) {
        failAt(line,
               QStringLiteral("the barcode %1 is listed already on line %2%3; each item may be listed once")
                   .arg(item.barcode)
                   .arg(earlier)
                   .arg(gtin < 0 ? QString()
                                 : QStringLiteral(" (as the same GTIN-14, %1)").arg(barcodes::gtin14(item.barcode))));
    };
    if (gtin >= 0) {
        if (const auto earlier = m_seenGtin.constFind(gtin); earlier != m_seenGtin.constEnd())
            repeated(*earlier);
        m_seenGtin.insert(gtin, line);
    } else {
        if (const auto earlier = m_seenText.constFind(item.barcode); earlier != m_seenText.constEnd())
            repeated(*earlier);
        m_seenText.insert(item.barcode, line);
    }
    return true;
}
