/*
 * Picks a check by symbology and number length, then reduces it to one of two sums: mod 10 over
 * GTIN digits, or mod 11 for a ten-character ISBN. A UPC-E goes through expandUpcE first, and a
 * number without a symbology through gtin14, which decides whether it looks like a GTIN at all.
 */
#include "barcodes/CheckDigit.h"

#include "barcodes/Gtin.h"

namespace barcodes
{
namespace
{

Check gtinCheck(QStringView number, qsizetype length)
{
    if (number.size() != length || !isDigits(number))
        return Check::WrongLength;
    const int expected = gtinCheckDigit(number.first(length - 1));
    return number.back().digitValue() == expected ? Check::Good : Check::BadDigit;
}

// ISBN-10: nine digits and a check character, 0-9 or X for ten; the weighted sum is a multiple of 11.
Check isbn10Check(QStringView number)
{
    // The caller has made sure of ten characters, so first(9) and number[9] stay in range.
    if (!isDigits(number.first(9)) || !(number[9].isDigit() || number[9] == u'X' || number[9] == u'x'))
        return Check::WrongLength;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (10 - i) * number[i].digitValue();
    // The last place weighs 1, so an X adds just ten.
    sum += number[9].isDigit() ? number[9].digitValue() : 10;
    return sum % 11 == 0 ? Check::Good : Check::BadDigit;
}

} // namespace

int gtinCheckDigit(QStringView digits)
{
    // From the right, the digits weigh 3, 1, 3, ...
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += digits[digits.size() - 1 - i].digitValue() * (i % 2 == 0 ? 3 : 1);
    // For 03600029145 the sum is 58 and the digit 2; the outer % 10 makes a sum ending in 0 give 0
    // instead of 10.
    return (10 - sum % 10) % 10;
}

Check checkDigit(QStringView number, QStringView symbology)
{
    if (symbology == u"EAN-13")
        return gtinCheck(number, 13);
    if (symbology == u"EAN-8")
        return gtinCheck(number, 8);
    if (symbology == u"UPC-A")
        return gtinCheck(number, 12);
    if (symbology == u"UPC-E" || symbology == u"UPC-E1") {
        if (number.size() != 8 || !isDigits(number))
            return Check::WrongLength;
        // The check digit of a UPC-E is that of its UPC-A, so the sum needs the twelve expanded
        // digits.
        const QString upcA = expandUpcE(number);
        // A number system other than the symbology's cannot be a UPC-E at all.
        if (upcA.isEmpty() || (symbology == u"UPC-E") != (number[0] == u'0'))
            return Check::WrongLength;
        return gtinCheck(upcA, 12);
    }
    if (symbology == u"Bookland EAN")
        return number.size() == 10 ? isbn10Check(number) : gtinCheck(number, 13);
    if (symbology == u"Interleaved 2 of 5")
        return number.size() == 14 ? gtinCheck(number, 14) : Check::None;
    if (symbology.isEmpty() && isDigits(number) && !gtin14(number).isEmpty())
        return gtinCheck(number, number.size());
    return Check::None;
}

QString checkText(Check check)
{
    switch (check) {
    case Check::Good:
        return QStringLiteral("ok");
    case Check::BadDigit:
        return QStringLiteral("bad check digit");
    case Check::WrongLength:
        return QStringLiteral("wrong length");
    case Check::None:
        break;
    }
    return {};
}

} // namespace barcodes
