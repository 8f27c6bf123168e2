// The SQL text of a report's rows over one table, built from its definition and a selection:
// what to select (the cells, then the group and the symbology), the selection's conditions and
// their values, an aggregate's GROUP BY and the report's ORDER BY. Every field named is found in
// the table before it is quoted; values stay bound parameters.
#pragma once

#include "reportengine/ReportDefinition.h"
#include "reportengine/SelectionFormula.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace reportengine
{

// What the query is built against.
struct TableShape {
    QString name;       // the SQL table
    QStringList fields; // its fields
    QStringList key;    // the fields of its primary key; empty when it has none
    bool rowid = false; // whether a table without a key keys its rows itself (SQLite's rowid)
    bool postgres = false;
};

struct ReportQuery {
    QString select; // the cells, then the group and the symbology
    QString from;   // " FROM table"
    QStringList where;
    QVariantList values; // bound to where
    QString groupBy;     // an aggregate's " GROUP BY ..."; else empty
    QString orderBy;     // " ORDER BY ..."; empty when nothing orders the rows
    QString group;       // the group's value, as SQL; empty without groups
    QString key;         // the table's key, when rows are read by key; else empty
    qsizetype cellCount = 0;
    qsizetype groupIndex = -1;     // the group's column in select
    qsizetype symbologyIndex = -1; // the symbology's column in select
    qsizetype barcodeIndex = -1;   // the stock-take's barcode in select, for its values

    // A stock-take's SQL: the barcode, the symbology ('' without one) and the time stamp, the
    // table's key (which breaks ties in time), and an aggregate's groupBy and first or last
    // fields, for counts by location.
    QString stockBarcode, stockSymbology, stockTime, stockKey;
    QStringList grouping, spans;
};

// Throws ReportError saying which name the table lacks and where it came from (the caller names
// the report and the table).
ReportQuery buildReportQuery(const ReportDefinition& definition, const QList<Condition>& selection,
                             const TableShape& table);

} // namespace reportengine
