/*
 * Gives each row of a page its catalogue name without reading the whole catalogue. The rows'
 * numbers and types are widened into the set of barcode texts the catalogue might hold for them,
 * one query reads those items, and a matcher then picks each row's item from that small set.
 */
#include "browse/CatalogueNames.h"

#include "barcodes/Gtin.h"
#include "barcodes/ItemMatcher.h"
#include "reportengine/StockTake.h"
#include "scanlet/BarcodeTable.h"
#include "scanlet/Catalogue.h"

#include "dataset/QueryReader.h"
#include "dataset/Sql.h"

#include <QSet>
#include <QSqlQuery>

#include <vector>

namespace
{

// The catalogue's barcodes that could be the item of a scan: its own text, and its GTIN-14
// written as each member of the family writes it (ItemMatcher compares GTIN-14s).
void addCandidates(const QString& number, const QString& type, QSet<QString>& candidates)
{
    candidates.insert(number);
    const qint64 gtin = barcodes::gtinValue(number, type);
    // Without a GTIN, the number's own text stays the sole candidate.
    if (gtin < 0)
        return;
    const QString digits = QString::number(gtin);
    // The digits carry no leading zeros, so each length that can hold them is padded: 12345670
    // also gives 000012345670, 0000012345670 and 00000012345670, while a value of 13 digits gives
    // just its 13 and 14 digit forms.
    for (const int length : {8, 12, 13, 14})
        if (digits.size() <= length)
            candidates.insert(digits.rightJustified(length, u'0'));
}

QVector<QVariant> namesOf(const QSqlDatabase& db, const QVector<dataset::QueryRow>& rows, qsizetype numberColumn,
                          qsizetype typeColumn)
{
    QSet<QString> candidates;
    for (const dataset::QueryRow& row : rows)
        addCandidates(row.values.value(numberColumn).toString(), row.values.value(typeColumn).toString(), candidates);
    const QVariantList keys(candidates.cbegin(), candidates.cend());
    QSqlQuery items = dataset::execute(db,
                                       QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                                           .arg(dataset::quoteIdentifier(scanlet::catalogueBarcodeField),
                                                dataset::quoteIdentifier(scanlet::catalogueNameField),
                                                dataset::quoteIdentifier(scanlet::catalogueTable),
                                                QStringList(keys.size(), QStringLiteral("?")).join(", ")),
                                       keys, QStringLiteral("Cannot read the names of the catalogue"));
    barcodes::ItemMatcher matcher;
    std::vector<QString> itemNames;
    while (items.next()) {
        // The matcher is given the place the name is about to take in itemNames, so the add must
        // come before the push_back.
        matcher.add(items.value(0).toString(), qsizetype(itemNames.size()));
        itemNames.push_back(items.value(1).toString());
    }
    QVector<QVariant> result;
    result.reserve(rows.size());
    for (const dataset::QueryRow& row : rows) {
        const qsizetype item =
            matcher.find(row.values.value(numberColumn).toString(), row.values.value(typeColumn).toString());
        // One entry is appended for every row, matched or not, so that the result lines up with
        // rows.
        result.append(item < 0 ? reportengine::StockTake::notInCatalogue() : itemNames[std::size_t(item)]);
    }
    return result;
}

} // namespace

bool catalogueExists(const QSqlDatabase& db)
{
    return dataset::tableExists(db, scanlet::catalogueTable);
}

dataset::QueryModel::PageColumn catalogueNames(const QStringList& fields)
{
    // The positions are captured here, so the returned function suits only rows whose values
    // follow the order of these fields.
    const qsizetype number = fields.indexOf(scanlet::barcodeNumberField);
    const qsizetype type = fields.indexOf(scanlet::barcodeTypeField);
    return [number, type](dataset::QueryReader& reader, const QVector<dataset::QueryRow>& rows) {
        return namesOf(reader.database(), rows, number, type);
    };
}
