/*
 * Reduces the retail barcode forms to one number, so that codes differing only in leading zeros
 * compare equal. gtinValue does the work, calling expandUpcE for the two UPC-E symbologies, and
 * gtin14 pads its result; an empty string or -1 means there is no GTIN.
 */
#include "barcodes/Gtin.h"

namespace barcodes
{

bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    // QChar::isDigit would also take the digits of other scripts.
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString expandUpcE(QStringView number)
{
    if (number.size() != 8 || !isDigits(number) || (number[0] != u'0' && number[0] != u'1'))
        return {};
    const QString d = number.mid(1, 6).toString();
    const QString system = number.left(1).toString();
    const QString check = number.right(1).toString();
    QString body;
    // The last of the six digits tells where zeros were dropped: 04252614 has 425261, whose final
    // 1 gives 42 1 0000 526, hence 042100005264.
    switch (d[5].unicode()) {
    case u'0':
    case u'1':
    case u'2':
        body = d.left(2) + d.mid(5, 1) + QStringLiteral("0000") + d.mid(2, 3);
        break;
    case u'3':
        body = d.left(3) + QStringLiteral("00000") + d.mid(3, 2);
        break;
    case u'4':
        body = d.left(4) + QStringLiteral("00000") + d.mid(4, 1);
        break;
    default:
        body = d.left(5) + QStringLiteral("0000") + d.mid(5, 1);
        break;
    }
    return system + body + check;
}

qint64 gtinValue(QStringView number, QStringView symbology)
{
    if (!isDigits(number))
        return -1;
    QString expanded;
    QStringView digits;
    if (symbology == u"UPC-E" || symbology == u"UPC-E1") {
        expanded = expandUpcE(number);
        digits = expanded;
    } else if (symbology == u"Interleaved 2 of 5") {
        if (number.size() == 14)
            digits = number;
    } else if (symbology.isEmpty() || symbology == u"EAN-13" || symbology == u"EAN-8" || symbology == u"UPC-A" ||
               symbology == u"Bookland EAN") {
        // Without a symbology, eight digits are taken as they stand and never expanded, even if
        // they were a UPC-E.
        const qsizetype n = number.size();
        if (n == 8 || n == 12 || n == 13 || n == 14)
            digits = number;
    }
    if (digits.isEmpty())
        return -1;
    // At most fourteen digits get here, which qint64 holds.
    qint64 value = 0;
    for (QChar c : digits)
        value = value * 10 + c.digitValue();
    return value;
}

QString gtin14(QStringView number, QStringView symbology)
{
    const qint64 value = gtinValue(number, symbology);
    return value < 0 ? QString() : QString::number(value).rightJustified(14, u'0');
}

} // namespace barcodes
