/*
 * Compares counted scans with the listed stock and serves the result as rows in four sections. The
 * constructor indexes the items by barcode, and add() files each count under its item or among the
 * unknown numbers. finish() sorts both, sums the totals and builds m_lines and m_sections, which
 * rowCount() and row() read. Call finish() once, after the last add() and before any row is read,
 * because it adds to the totals and appends the sections.
 */
#include "reportengine/StockTake.h"

#include "barcodes/CheckDigit.h"

#include <algorithm>

namespace reportengine
{
namespace
{

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, and a whole 3 shows as
// 3 without decimals.
QString quantityText(double value)
{
    return QString::number(value, 'g', 15);
}

QString moneyText(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

QString StockTake::noLocation()
{
    return QStringLiteral("no location");
}

QString StockTake::notInCatalogue()
{
    return QStringLiteral("not in the catalogue");
}

// m_counts is sized from m_items, so m_items must be declared before it. Index i means the same
// item in m_items, m_counts and the matcher.
StockTake::StockTake(std::vector<StockItem> items) : m_items(std::move(items)), m_counts(m_items.size())
{
    for (size_t i = 0; i < m_items.size(); ++i)
        m_matcher.add(m_items[i].barcode, qsizetype(i));
}

QString StockTake::nameOf(const QString& number, const QString& symbology) const
{
    const qsizetype item = m_matcher.find(number, symbology);
    return item < 0 ? notInCatalogue() : m_items[size_t(item)].name;
}

// The few symbology names, held once however many items carry them.
QString StockTake::shared(const QString& text)
{
    const auto known = m_texts.constFind(text);
    if (known != m_texts.constEnd())
        return *known;
    m_texts.insert(text);
    return text;
}

void StockTake::add(const QString& number, const QString& symbology, qint64 count, const QString& location)
{
    m_scans += count;
    const qsizetype item = m_matcher.find(number, symbology);
    if (item < 0) {
        // The zero characters keep the parts apart; without them "12" + "3" and "1" + "23" would
        // give the same key.
        const QString key = number + QChar(0) + symbology + QChar(0) + location;
        const auto known = m_unknownIndex.constFind(key);
        if (known != m_unknownIndex.constEnd()) {
            m_unknown[size_t(*known)].scans += count;
        } else {
            m_unknownIndex.insert(key, qsizetype(m_unknown.size()));
            m_unknown.push_back({number, symbology, location, count});
        }
        return;
    }
    // Counts of an item are kept by location alone. A second symbology at the same location adds
    // to the existing count, which keeps the first symbology.
    std::vector<Count>& counts = m_counts[size_t(item)];
    const auto here =
        std::find_if(counts.begin(), counts.end(), [&](const Count& c) { return c.location == location; });
    if (here != counts.end())
        here->scans += count;
    else
        counts.push_back({location, shared(symbology), count});
}

void StockTake::finish()
{
    // Indexes are sorted instead of the items, since moving the items would break the indexes held
    // by the matcher and m_counts.
    std::vector<size_t> byBarcode(m_items.size());
    for (size_t i = 0; i < byBarcode.size(); ++i)
        byBarcode[i] = i;
    std::sort(byBarcode.begin(), byBarcode.end(),
              [&](size_t a, size_t b) { return m_items[a].barcode < m_items[b].barcode; });

    std::vector<Line> items, missing;
    for (size_t i : byBarcode) {
        StockItem& item = m_items[i];
        std::vector<Count>& counts = m_counts[i];
        // This sort must come before the lines are made, as they store positions in counts.
        std::sort(counts.begin(), counts.end(), [](const Count& a, const Count& b) { return a.location < b.location; });
        // The expected quantity stands where the catalogue lists the item, else on its first row.
        qsizetype expectedAt = -1;
        for (size_t c = 0; c < counts.size(); ++c)
            if (counts[c].location == item.location)
                expectedAt = qsizetype(c);
        // True when the item was counted only away from its listed place. Listed at A with 10
        // expected and 8 counted at B, it gets a row without a count (difference -10) and a row
        // for B (+8), together -2. A single count without a location does not qualify and carries
        // the expected quantity itself.
        const bool elsewhere = expectedAt < 0 && !item.location.isEmpty() && !counts.empty() &&
                               !(counts.size() == 1 && counts.front().location.isEmpty());
        if (counts.empty() || elsewhere)
            items.push_back({qsizetype(i), -1, true});
        else if (expectedAt < 0)
            expectedAt = 0;
        for (size_t c = 0; c < counts.size(); ++c)
            items.push_back({qsizetype(i), qsizetype(c), qsizetype(c) == expectedAt});
        qint64 counted = 0;
        for (const Count& c : counts)
            counted += c.scans;
        // This line comes on top of the item's row in the first section. The totals are not
        // doubled, since they are summed per item, not per line.
        if (counted == 0 && item.expected > 0)
            missing.push_back({qsizetype(i), -1, true});
        m_expectedTotal += item.expected;
        m_countedTotal += double(counted);
        // Items without a price add to the quantities but not to the value. At a price of 2.50, 8
        // counted against 10 expected adds -5.00.
        if (item.price) {
            m_valueTotal += *item.price * (double(counted) - item.expected);
            m_anyValue = true;
        }
    }
    std::vector<size_t> byNumber(m_unknown.size());
    for (size_t i = 0; i < byNumber.size(); ++i)
        byNumber[i] = i;
    std::sort(byNumber.begin(), byNumber.end(), [&](size_t a, size_t b) {
        const Unknown &x = m_unknown[a], &y = m_unknown[b];
        return std::tie(x.number, x.symbology, x.location) < std::tie(y.number, y.symbology, y.location);
    });
    std::vector<Line> unknown;
    for (size_t i : byNumber)
        unknown.push_back({-1, qsizetype(i), false});

    // The order must match the names below. Line{} has to leave both indexes negative, as cell()
    // knows the totals by that.
    m_lines = {std::move(items), std::move(unknown), std::move(missing), {Line{}}};
    const QStringList names{QStringLiteral("Catalogue items"), QStringLiteral("Counted, not in the catalogue"),
                            QStringLiteral("Expected, not counted"), QStringLiteral("Totals")};
    for (size_t s = 0; s < m_lines.size(); ++s)
        m_sections.push_back({names[qsizetype(s)], qint64(m_lines[s].size())});
}

qint64 StockTake::rowCount() const
{
    qint64 rows = 0;
    for (const Section& section : m_sections)
        rows += section.rows;
    return rows;
}

Row StockTake::row(qint64 index, const QList<Column>& columns) const
{
    size_t s = 0;
    // The index must lie from 0 to rowCount() - 1. With sections of 5, 0, 2 and 1 rows, index 6
    // becomes 1 after the first, passes the empty one and picks the second line of the third.
    while (s + 1 < m_sections.size() && index >= m_sections[s].rows)
        index -= m_sections[s++].rows;
    const Line& line = m_lines[s][size_t(index)];
    Row row;
    row.group = m_sections[s].name;
    for (const Column& column : columns)
        row.cells.append(cell(line, m_sections[s], column.value));
    return row;
}

QString StockTake::cell(const Line& line, const Section& section, StockValue value) const
{
    if (value == StockValue::Section)
        return section.name;
    // This test must precede the next one, as both kinds of line have a negative item. The counted
    // total covers catalogue items only, not unknown barcodes.
    if (line.item < 0 && line.count < 0) { // the totals
        switch (value) {
        case StockValue::Name:
            return QStringLiteral("Total");
        case StockValue::Expected:
            return quantityText(m_expectedTotal);
        case StockValue::Counted:
            return quantityText(m_countedTotal);
        case StockValue::Difference:
            return quantityText(m_countedTotal - m_expectedTotal);
        case StockValue::Value:
            return m_anyValue ? moneyText(m_valueTotal) : QString();
        default:
            return {};
        }
    }
    if (line.item < 0) { // a barcode the catalogue lacks
        // For these lines, count is an index into m_unknown, not into an item's counts.
        const Unknown& unknown = m_unknown[size_t(line.count)];
        switch (value) {
        case StockValue::Barcode:
            return unknown.number;
        case StockValue::Type:
            return unknown.symbology;
        case StockValue::Name:
            return notInCatalogue();
        case StockValue::Location:
            return unknown.location;
        case StockValue::Counted:
            return QString::number(unknown.scans);
        case StockValue::Check:
            return barcodes::checkText(barcodes::checkDigit(unknown.number, unknown.symbology));
        default:
            return {};
        }
    }
    const StockItem& item = m_items[size_t(line.item)];
    const Count* count = line.count >= 0 ? &m_counts[size_t(line.item)][size_t(line.count)] : nullptr;
    // Only one of an item's rows in the first section carries the expected quantity, so the
    // differences there add up to the item's own.
    const double expected = line.expectedHere ? item.expected : 0;
    const double counted = count ? double(count->scans) : 0;
    switch (value) {
    case StockValue::Barcode:
        return item.barcode;
    case StockValue::Type:
        return count ? count->symbology : QString();
    case StockValue::Name:
        return item.name;
    case StockValue::Location:
        // A row without a count, or with a count that has no location, shows the listed place
        // instead.
        return count && !count->location.isEmpty() ? count->location : item.location;
    case StockValue::ListedAt:
        return item.location;
    case StockValue::Expected:
        return quantityText(expected);
    case StockValue::Counted:
        return quantityText(counted);
    case StockValue::Difference:
        return quantityText(counted - expected);
    case StockValue::Value:
        return item.price ? moneyText(*item.price * (counted - expected)) : QString();
    case StockValue::Check:
        // The catalogue's barcode as listed; a scan that only matched by its GTIN had a good one.
        return barcodes::checkText(barcodes::checkDigit(item.barcode, {}));
    default:
        return {};
    }
}

} // namespace reportengine
