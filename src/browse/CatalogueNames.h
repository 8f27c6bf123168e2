#pragma once

#include "dataset/QueryModel.h"

#include <QSqlDatabase>
#include <QStringList>

// The name of the catalogue item each row of the barcode table stands for, matched as the count
// report matches them (barcodes::ItemMatcher), or "not in the catalogue". Only the items that a
// page's rows could match are read, through the catalogue's key, so a page of ten million rows
// costs one look-up of a few hundred keys.
inline constexpr auto catalogueNameHeading = "Name";

// Whether the database holds a catalogue. Throws DatabaseError.
bool catalogueExists(const QSqlDatabase& db);
// The names as a page column of a table with these fields (the barcode number and type among them).
dataset::QueryModel::PageColumn catalogueNames(const QStringList& fields);
