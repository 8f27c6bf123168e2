#pragma once

#include "barcodes/CatalogueFields.h"
#include "dataset/Sql.h"

#include <QSqlDatabase>
#include <QString>

// The catalogue of items that a stock-take is counted against: a table of its own in the
// barcode table's database, so that a report joins the two in one read, and nothing of it is
// ever written into the barcode table. Keyed by the barcode number, a text, so leading zeros stay.
namespace scanlet
{

inline constexpr auto catalogueTable = "catalogue";

using barcodes::catalogueBarcodeField;
using barcodes::catalogueExpectedField;
using barcodes::catalogueLocationField;
using barcodes::catalogueNameField;
using barcodes::cataloguePriceField;

// Creates the catalogue beside the barcode table unless it exists. Throws DatabaseError.
inline void createCatalogue(const QSqlDatabase& db)
{
    const QString number = dataset::isPostgres(db) ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    dataset::execute(db,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 TEXT PRIMARY KEY, %3 TEXT, %4 %7 NOT NULL, "
                                    "%5 TEXT, %6 %7)")
                         .arg(dataset::quoteIdentifier(catalogueTable), dataset::quoteIdentifier(catalogueBarcodeField),
                              dataset::quoteIdentifier(catalogueNameField),
                              dataset::quoteIdentifier(catalogueExpectedField),
                              dataset::quoteIdentifier(catalogueLocationField),
                              dataset::quoteIdentifier(cataloguePriceField), number),
                     {}, QStringLiteral("Cannot create the table catalogue"));
}

} // namespace scanlet
