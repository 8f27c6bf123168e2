#pragma once

#include <QString>
#include <QStringView>

namespace barcodes
{

// The GTIN-14 that a barcode of the numeric retail family stands for, or empty when it is none:
// EAN-8, EAN-13, UPC-A, Bookland EAN and a 14-digit Interleaved 2 of 5 (ITF-14) padded with
// leading zeros to 14 digits; UPC-E and UPC-E1 (8 digits) first expanded to their UPC-A. A
// barcode without a symbology counts as one of the family when it is 8, 12, 13 or 14 digits.
// Check digits are not judged here: a mistyped one still names the item it was meant for.
QString gtin14(QStringView number, QStringView symbology = {});
// The same GTIN-14 as a number (its leading zeros implied), or -1: a key that costs no text.
qint64 gtinValue(QStringView number, QStringView symbology = {});

// The UPC-A (12 digits) that an 8-digit UPC-E (number system, six digits, check digit) is
// short for, or empty when number is not one.
QString expandUpcE(QStringView number);

bool isDigits(QStringView text);

} // namespace barcodes
