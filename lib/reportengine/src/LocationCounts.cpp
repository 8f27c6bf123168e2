/*
 * Counts scans per location and combination of key values, and keeps the lowest and highest value
 * of the spanned fields. add collects entries in the order they first arrive; finish sorts an
 * index over them and derives the groups. key and row read through that index, so they work only
 * after finish. Locations are numbered as they first appear, and that number, not the name,
 * decides their order.
 */
#include "reportengine/LocationCounts.h"

#include <algorithm>

namespace reportengine
{

// A first and a last column of the same field share one slot, as an entry keeps both ends of it.
QStringList LocationCounts::spanFields(const ReportDefinition& definition)
{
    QStringList fields;
    for (const Column& column : definition.columns)
        if ((column.aggregate == Aggregate::First || column.aggregate == Aggregate::Last) &&
            !fields.contains(column.field))
            fields.append(column.field);
    return fields;
}

LocationCounts::LocationCounts(const ReportDefinition& definition)
    : m_definition(definition), m_spanFields(spanFields(definition))
{
}

// spans must follow the order of spanFields, because row finds a value by its field's position
// there.
void LocationCounts::add(const QString& location, const QStringList& keys, const QStringList& spans)
{
    ++m_scans;
    auto known = m_locationNumbers.constFind(location);
    if (known == m_locationNumbers.constEnd()) {
        known = m_locationNumbers.insert(location, m_locations.size());
        m_locations.append(location);
    }
    // The NUL between the parts keeps the keys "1", "23" apart from "12", "3".
    const QString key = QString::number(*known) + QChar(0) + keys.join(QChar(0));
    auto entry = m_entryIndex.constFind(key);
    if (entry == m_entryIndex.constEnd()) {
        entry = m_entryIndex.insert(key, m_entries.size());
        // The count starts at 0, as the increment below counts this scan too.
        m_entries.push_back({*known, keys, 0, spans, spans});
    }
    Entry& counted = m_entries[*entry];
    ++counted.count;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        if (spans[i].isNull())
            continue;
        // Compared as text, so "10" comes before "9".
        if (counted.first[i].isNull() || spans[i] < counted.first[i])
            counted.first[i] = spans[i];
        if (counted.last[i].isNull() || spans[i] > counted.last[i])
            counted.last[i] = spans[i];
    }
}

void LocationCounts::finish()
{
    // Positions are looked up once, not in each comparison. readGrouping refuses an order field
    // outside groupBy, so a parsed definition gives no -1 here.
    QList<std::pair<qsizetype, bool>> order; // groupBy index, descending
    for (const SortKey& key : m_definition.order)
        order.append({m_definition.groupBy.indexOf(key.field), key.descending});
    m_order.resize(m_entries.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    std::sort(m_order.begin(), m_order.end(), [&](size_t a, size_t b) {
        const Entry &x = m_entries[a], &y = m_entries[b];
        if (x.location != y.location)
            return x.location < y.location;
        for (const auto& [field, descending] : order) {
            const int compared = QString::compare(x.keys[field], y.keys[field]);
            if (compared != 0)
                return descending ? compared > 0 : compared < 0;
        }
        return false;
    });
    for (size_t i : m_order) {
        const qsizetype location = m_entries[i].location;
        // Sorting has put a location's entries side by side, so comparing with the last group is
        // enough.
        if (m_groups.empty() || m_groups.back().name != m_locations[location])
            m_groups.push_back({m_locations[location], 0});
        ++m_groups.back().rows;
    }
}

QString LocationCounts::key(qint64 index, const QString& field) const
{
    return m_entries[m_order[size_t(index)]].keys.value(m_definition.groupBy.indexOf(field));
}

Row LocationCounts::row(qint64 index, const QList<Column>& columns) const
{
    const Entry& entry = m_entries[m_order[size_t(index)]];
    Row row;
    row.group = m_locations[entry.location];
    for (const Column& column : columns) {
        switch (column.aggregate) {
        case Aggregate::Count:
            row.cells.append(QString::number(entry.count));
            break;
        case Aggregate::First:
            row.cells.append(entry.first.value(m_spanFields.indexOf(column.field)));
            break;
        case Aggregate::Last:
            row.cells.append(entry.last.value(m_spanFields.indexOf(column.field)));
            break;
        case Aggregate::None:
            row.cells.append(column.value == StockValue::None
                                 ? entry.keys.value(m_definition.groupBy.indexOf(column.field))
                                 : QString());
            break;
        }
    }
    if (!m_definition.symbologyField.isEmpty())
        row.symbology = entry.keys.value(m_definition.groupBy.indexOf(m_definition.symbologyField));
    return row;
}

} // namespace reportengine
