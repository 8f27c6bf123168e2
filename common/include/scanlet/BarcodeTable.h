#pragma once

#include <QString>
#include <QStringList>

// The barcode table that Scanlet writes and its companions read: the table file output.db of
// the database alias scanlet, three text fields of any length, keyed by row.
namespace scanlet
{

inline constexpr auto aliasName = "scanlet";
inline constexpr auto tableFile = "output.db";

inline constexpr auto barcodeNumberField = "Barcode number";
inline constexpr auto barcodeTypeField = "Barcode type";
inline constexpr auto timestampField = "Timestamp";

// In the table's order.
inline QStringList barcodeFields()
{
    return {barcodeNumberField, barcodeTypeField, timestampField};
}

} // namespace scanlet
