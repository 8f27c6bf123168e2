#pragma once

#include <QString>
#include <QStringView>

namespace barcodes
{

enum class Check {
    None,        // the symbology carries no check digit, or is not known
    Good,        // the check digit is right
    BadDigit,    // the length fits, the check digit does not
    WrongLength, // not as many digits as the symbology has (or not digits at all)
};

// Judges a barcode of one of the symbologies that carry a check digit: EAN-13, EAN-8, UPC-A,
// UPC-E, UPC-E1, Bookland EAN (13 digits, or an ISBN-10 with its mod-11 check), and
// Interleaved 2 of 5 of 14 digits (ITF-14; other lengths carry none). Without a symbology, a
// text of 8, 12, 13 or 14 digits is judged as the GTIN it looks like.
Check checkDigit(QStringView number, QStringView symbology);

// The standard mod-10 check digit of the GTIN family for the digits before it.
int gtinCheckDigit(QStringView digitsWithoutCheck);

// How a report shows it: "ok", "bad check digit", "wrong length", or empty.
QString checkText(Check check);

} // namespace barcodes
