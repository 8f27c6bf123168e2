#pragma once

#include "reportengine/ComputedRows.h"

#include <QHash>
#include <QStringList>

namespace reportengine
{

// An aggregate broken down by location: one row per location and distinct value of the
// definition's groupBy fields, with its count and the first and last value of each first or
// last column. Locations are groups in the order they were first met (scans before any marker
// under "no location"), rows within them in the definition's order.
class LocationCounts final : public ComputedRows
{
  public:
    explicit LocationCounts(const ReportDefinition& definition);

    // The fields whose first and last values the columns show, in the order add() takes them.
    static QStringList spanFields(const ReportDefinition& definition);

    // One scan: its groupBy values in their order, and its values of spanFields() (null: none).
    void add(const QString& location, const QStringList& keys, const QStringList& spans);
    void finish();

    std::vector<Group> groups() const override { return m_groups; }
    qint64 counted() const override { return m_scans; }
    Row row(qint64 index, const QList<Column>& columns) const override;
    // The row's value of one groupBy field.
    QString key(qint64 index, const QString& field) const;

  private:
    struct Entry {
        qsizetype location = 0;
        QStringList keys;
        qint64 count = 0;
        QStringList first, last;
    };

    const ReportDefinition& m_definition;
    QStringList m_spanFields;
    QStringList m_locations;
    QHash<QString, qsizetype> m_locationNumbers;
    QHash<QString, size_t> m_entryIndex; // location number and keys
    std::vector<Entry> m_entries;
    std::vector<size_t> m_order;
    std::vector<Group> m_groups;
    qint64 m_scans = 0;
};

} // namespace reportengine
