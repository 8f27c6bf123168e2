#pragma once

#include <QStringList>

// The barcode table that Scanlet writes: three text fields of any length, keyed by row.
inline const QStringList barcodeTableFields{"Barcode number", "Barcode type", "Timestamp"};
inline constexpr auto barcodeTableFile = "output.db";
