/*
 * Fills, lists and empties the catalogue table that lies in the same database as the barcode
 * table. An import reads a CatalogueFile item by item into one prepared insert, all inside a
 * Transaction that a dry run rolls back after the counts are taken. Showing loads the whole table
 * and either writes it as CSV or searches it with an ItemMatcher. The three commands share the
 * count and the location text, and take a missing table for an empty catalogue.
 */
#include "CatalogueCommands.h"

#include "CatalogueFile.h"
#include "Confirm.h"
#include "DbConnection.h"

#include "barcodes/ItemMatcher.h"
#include "csv/CsvEncoder.h"
#include "dataset/BoundStatement.h"
#include "dataset/DatabaseError.h"
#include "dataset/Sql.h"
#include "scanlet/Catalogue.h"
#include "scanlet/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace
{

QString itemsText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

QString quotedName(const char* name)
{
    return dataset::quoteIdentifier(QString::fromLatin1(name));
}

// The order is that of barcodes::catalogueFields. The import's five placeholders and the column
// indexes in catalogueShow rely on it.
QString fieldList()
{
    QStringList fields;
    for (const char* field : barcodes::catalogueFields)
        fields << quotedName(field);
    return fields.join(", ");
}

// Fifteen significant digits hide the binary rounding of a double: 0.1 + 0.2 comes out as 0.3, not
// 0.30000000000000004. Trailing zeros go too, so 2.50 is shown as 2.5.
QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

// A database without the catalogue table counts as 0 items, so callers need no check of their own.
qint64 itemCount(const QSqlDatabase& db)
{
    if (!dataset::tableExists(db, scanlet::catalogueTable))
        return 0;
    QSqlQuery count = dataset::execute(db, "SELECT COUNT(*) FROM " + quotedName(scanlet::catalogueTable), {},
                                       "Cannot count the catalogue's items");
    return count.next() ? count.value(0).toLongLong() : 0;
}

QString catalogueLocation(const dataset::AliasDefinition& alias, const QString& tableFile)
{
    return "the catalogue beside " + dataset::tableLocation(alias, tableFile);
}

// One transaction that ends in a rollback unless it is committed.
class Transaction
{
  public:
    explicit Transaction(const QSqlDatabase& db) : m_db(db)
    {
        // transaction(), commit() and rollback() are not const, so they are called on a copy;
        // copies of a QSqlDatabase share the one connection.
        QSqlDatabase handle = m_db;
        if (!handle.transaction())
            throw dataset::DatabaseError("Cannot begin a transaction on the catalogue.");
    }
    ~Transaction()
    {
        if (!m_done)
            QSqlDatabase(m_db).rollback();
    }
    void commit()
    {
        QSqlDatabase handle = m_db;
        if (!handle.commit())
            throw dataset::DatabaseError("Cannot commit the catalogue: " + handle.lastError().text());
        // Set only after the commit succeeded: when it throws, the destructor still rolls back.
        m_done = true;
    }
    void rollback()
    {
        QSqlDatabase(m_db).rollback();
        m_done = true;
    }

  private:
    // A reference, so the connection has to outlive this object. In catalogueImport it is declared
    // after the connection and is therefore destroyed first.
    const QSqlDatabase& m_db;
    bool m_done = false;
};

} // namespace

// Runs in a fixed order: open the file, begin the transaction, settle the mode, insert, count,
// then commit or roll back. Whatever throws in between unwinds through the Transaction, which
// undoes the work.
int catalogueImport(const CatalogueImportRequest& request, QTextStream& out)
{
    QElapsedTimer clock;
    clock.start();
    // The file's headings are checked before the table is touched.
    CatalogueFile file(request.file, request.columns);
    const dataset::AliasDefinition alias = dataset::findAlias(request.alias);
    DbConnection connection(alias, request.tableFile, dataset::OpenMode::ExistingTable);
    const QSqlDatabase& db = connection.db();
    // Begun ahead of createCatalogue, so that creating the table belongs to the transaction as
    // well as the delete and the inserts.
    Transaction transaction(db);
    scanlet::createCatalogue(db);
    const qint64 before = itemCount(db);
    // Without a mode only an empty catalogue is filled; once it holds items the user has to
    // choose.
    if (before > 0 && request.mode == CatalogueImportRequest::Mode::Unset)
        scanlet::fail(QStringLiteral("The catalogue holds %1 already: --replace swaps them for the file's items, "
                                     "--merge adds the file's items and updates those listed by barcode.")
                          .arg(itemsText(before)));
    const bool replace = request.mode == CatalogueImportRequest::Mode::Replace;
    if (replace)
        dataset::execute(db, "DELETE FROM " + quotedName(scanlet::catalogueTable), {}, "Cannot empty the catalogue");
    QString sql =
        "INSERT INTO " + quotedName(scanlet::catalogueTable) + " (" + fieldList() + ") VALUES (?, ?, ?, ?, ?)";
    // Only items already there need the upsert; the file's own repeats were refused as read.
    if (!replace && before > 0) {
        // An update keeps what the file has no column for.
        QStringList updates;
        // Starts at 1 because field 0 is the barcode, the key of the conflict. A file with only
        // Barcode and Expected sets just the expected quantity, and the name, location and price
        // already stored stay.
        for (int i = 1; i < 5; ++i)
            if (file.hasColumn(i))
                updates << quotedName(barcodes::catalogueFields[i]) + " = excluded." +
                               quotedName(barcodes::catalogueFields[i]);
        sql += " ON CONFLICT (" + quotedName(scanlet::catalogueBarcodeField) + ") DO UPDATE SET " + updates.join(", ");
    }
    dataset::BoundStatement insert(db, sql, "Cannot add items to the catalogue");
    CatalogueItem item;
    qint64 read = 0;
    QVariantList values(5);
    while (file.next(item)) {
        ++read;
        values[0] = item.barcode;
        values[1] = item.name;
        values[2] = item.expected;
        values[3] = item.location.isEmpty() ? QVariant() : QVariant(item.location);
        // An empty location or price is stored as NULL, while an empty name stays an empty text.
        values[4] = item.price.isEmpty() ? QVariant() : QVariant(item.price);
        // The database's message knows nothing of the file, so the line of the record just read is
        // put before it.
        try {
            insert.run(values);
        } catch (const dataset::DatabaseError& error) {
            scanlet::fail(QStringLiteral("%1, line %2: %3").arg(request.file).arg(file.line()).arg(error.message()));
        }
    }
    // Counted before the transaction ends, so a dry run reports what the inserts really did. Each
    // item read is one insert or one update: with 100 items before, 30 read and 110 after, 10 are
    // new and 20 updated. After a replace the table started empty, so all of them are new.
    const qint64 after = itemCount(db);
    const qint64 added = replace ? after : after - before;
    const qint64 updated = read - added;
    if (request.dryRun)
        transaction.rollback();
    else
        transaction.commit();

    const QString seconds = QString::number(double(clock.elapsed()) / 1000.0, 'f', 2);
    out << "Read " << itemsText(read) << " from " << QDir::toNativeSeparators(request.file) << " (" << file.kind()
        << ") in " << seconds << " s.\n";
    for (const QString& note : file.notes())
        out << note << "\n";
    const QString what = replace ? QStringLiteral("%1 in place of the %2 it held").arg(itemsText(after)).arg(before)
                                 : QStringLiteral("%1 new, %2 updated").arg(added).arg(updated);
    const QString where = catalogueLocation(alias, request.tableFile);
    if (request.dryRun)
        out << "Dry run: " << where << " would hold " << what << "; nothing was changed.\n";
    else
        out << "Stored " << what << " in " << where << "; it holds " << itemsText(after) << ".\n";
    return 0;
}

// Every item is loaded even when one barcode is asked for, since ItemMatcher decides what matches
// and not an equality in SQL. Returns 1 when nothing matches.
int catalogueShow(const QString& aliasName, const QString& tableFile, const QString& barcode, QTextStream& out)
{
    const dataset::AliasDefinition alias = dataset::findAlias(aliasName);
    DbConnection connection(alias, tableFile, dataset::OpenMode::ExistingTable);
    const QSqlDatabase& db = connection.db();
    QList<QStringList> items;
    if (dataset::tableExists(db, scanlet::catalogueTable)) {
        QSqlQuery query = dataset::execute(db,
                                           "SELECT " + fieldList() + " FROM " + quotedName(scanlet::catalogueTable) +
                                               " ORDER BY " + quotedName(scanlet::catalogueBarcodeField),
                                           {}, "Cannot read the catalogue");
        while (query.next()) {
            QStringList item;
            for (int i = 0; i < 5; ++i) {
                const QVariant value = query.value(i);
                // Columns 2 and 4 are the expected quantity and the price, which go through
                // numberText; a NULL becomes an empty text.
                item << (query.isNull(i)      ? QString()
                         : (i == 2 || i == 4) ? numberText(value.toDouble())
                                              : value.toString());
            }
            items << item;
        }
    }
    const QStringList headings{"Barcode", "Name", "Expected", "Location", "Price"};
    if (barcode.isEmpty()) {
        out << QString::fromUtf8(csv::record(headings, csv::Quoting::WhenNeeded));
        for (const QStringList& item : items)
            out << QString::fromUtf8(csv::record(item, csv::Quoting::WhenNeeded));
        return 0;
    }
    // Each barcode is added with its index in items, so what find returns leads straight back to
    // the row; a negative result means no match.
    barcodes::ItemMatcher matcher;
    for (qsizetype i = 0; i < items.size(); ++i)
        matcher.add(items[i][0], i);
    // Without its symbology, eight digits may be an EAN-8 or a UPC-E.
    qsizetype found = matcher.find(barcode, {});
    if (found < 0 && barcode.size() == 8)
        found = matcher.find(barcode, u"UPC-E");
    if (found < 0) {
        out << "No item of " << catalogueLocation(alias, tableFile) << " (" << itemsText(items.size()) << ") matches "
            << barcode << ".\n";
        return 1;
    }
    for (qsizetype i = 0; i < headings.size(); ++i)
        out << (headings[i] + ':').leftJustified(10) << items[found][i] << "\n";
    return 0;
}

int catalogueClear(const QString& aliasName, const QString& tableFile, bool yes, QTextStream& out)
{
    const dataset::AliasDefinition alias = dataset::findAlias(aliasName);
    DbConnection connection(alias, tableFile, dataset::OpenMode::ExistingTable);
    const QSqlDatabase& db = connection.db();
    const QString where = catalogueLocation(alias, tableFile);
    const qint64 items = itemCount(db);
    // Nothing to remove is a success, and is settled before any question is asked.
    if (items == 0) {
        out << "The catalogue is empty already (" << where << ").\n";
        return 0;
    }
    if (!yes && !confirmed("Remove the " + itemsText(items) + " of " + where + "?", out)) {
        out << "Nothing was changed.\n";
        return 1;
    }
    // One DELETE takes effect whole or not at all, so no Transaction is needed around it. The
    // table itself stays, empty.
    dataset::execute(db, "DELETE FROM " + quotedName(scanlet::catalogueTable), {}, "Cannot empty the catalogue");
    out << "Removed the " << itemsText(items) << " of " << where << "; the barcode table is as it was.\n";
    return 0;
}
