#pragma once

#include "reportengine/ComputedRows.h"

#include "barcodes/ItemMatcher.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace reportengine
{

struct StockItem {
    QString barcode;
    QString name;
    double expected = 0;
    QString location;
    std::optional<double> price;
};

// The counts of a stock-take against its catalogue, in the variance's sections: every catalogue
// item with what it was expected and counted, the barcodes counted that the catalogue lacks, the
// items expected but not counted, and the totals. Scans are matched to items as
// barcodes::ItemMatcher does. Where scans carry a location, an item's rows break down by it, and
// its expected quantity stands on the row of its catalogue location (or its first row).
class StockTake final : public ComputedRows
{
  public:
    explicit StockTake(std::vector<StockItem> items);

    // count scans of one barcode, at a location (empty: none).
    void add(const QString& number, const QString& symbology, qint64 count, const QString& location = {});
    // Orders the sections; no scan is added after.
    void finish();

    using Section = Group;
    const std::vector<Section>& sections() const { return m_sections; }
    std::vector<Group> groups() const override { return m_sections; }
    qint64 rowCount() const;
    qint64 scans() const { return m_scans; }
    qint64 counted() const override { return m_scans; }
    Row row(qint64 index, const QList<Column>& columns) const override;

    // The name of the item a scan counts for, or "not in the catalogue".
    QString nameOf(const QString& number, const QString& symbology) const;

    static QString noLocation();
    static QString notInCatalogue();

  private:
    struct Count {
        QString location;
        QString symbology;
        qint64 scans = 0;
    };
    struct Unknown {
        QString number;
        QString symbology;
        QString location;
        qint64 scans = 0;
    };
    struct Line {
        qsizetype item = -1;  // -1: an unknown barcode, or the totals
        qsizetype count = -1; // into the item's counts or into m_unknown; -1: none
        bool expectedHere = false;
    };
    QString cell(const Line& line, const Section& section, StockValue value) const;
    QString shared(const QString& text);

    std::vector<StockItem> m_items;
    barcodes::ItemMatcher m_matcher;
    std::vector<std::vector<Count>> m_counts; // by item
    std::vector<Unknown> m_unknown;
    QHash<QString, qsizetype> m_unknownIndex; // number, symbology, location
    QSet<QString> m_texts;
    qint64 m_scans = 0;
    std::vector<Section> m_sections;
    std::vector<std::vector<Line>> m_lines; // by section
    double m_expectedTotal = 0, m_countedTotal = 0, m_valueTotal = 0;
    bool m_anyValue = false;
};

} // namespace reportengine
