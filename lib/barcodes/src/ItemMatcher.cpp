/*
 * Keeps two indexes that add fills, and has find try the exact text before the GTIN number.
 */
#include "barcodes/ItemMatcher.h"

#include "barcodes/Gtin.h"

namespace barcodes
{

void ItemMatcher::add(const QString& barcode, qsizetype item)
{
    // A repeated text takes the later item, unlike a repeated GTIN.
    m_byText.insert(barcode, item);
    if (const qint64 gtin = gtinValue(barcode); gtin >= 0 && !m_byGtin.contains(gtin))
        m_byGtin.insert(gtin, item);
}

qsizetype ItemMatcher::find(QStringView number, QStringView symbology) const
{
    if (const auto same = m_byText.constFind(number.toString()); same != m_byText.constEnd())
        return *same;
    // Spares parsing the number when no item has a GTIN.
    if (m_byGtin.isEmpty())
        return -1;
    const qint64 gtin = gtinValue(number, symbology);
    if (gtin < 0)
        return -1;
    const auto item = m_byGtin.constFind(gtin);
    return item == m_byGtin.constEnd() ? -1 : *item;
}

} // namespace barcodes
