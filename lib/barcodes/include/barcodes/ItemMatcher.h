#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

namespace barcodes
{

// Finds the catalogue item a scan stands for: the item listed with the same text, else the one
// whose GTIN-14 is the scan's (so an item listed as 0036000291452 matches a UPC-A scan of
// 036000291452, and a UPC-E scan the UPC-A it is short for). Where two items share a GTIN-14
// the first added keeps it.
class ItemMatcher
{
  public:
    void add(const QString& barcode, qsizetype item);
    // The item, or -1.
    qsizetype find(QStringView number, QStringView symbology) const;
    qsizetype size() const { return m_byText.size(); }

  private:
    QHash<QString, qsizetype> m_byText;
    QHash<qint64, qsizetype> m_byGtin;
};

} // namespace barcodes
