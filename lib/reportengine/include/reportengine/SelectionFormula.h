#pragma once

#include "dataset/RowQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace reportengine
{

// One term of a selection formula: {field} op 'value', duplicated({field}, ...), or
// keys(first, last).
struct Condition {
    QString field;
    QString op; // =, <>, <, <=, >, >=, contains, startswith; duplicated (with fields); keys
    QString value;
    QStringList fields;  // duplicated: the rows whose values of these another row has too
    qint64 firstKey = 0; // keys: the rows whose integer key is from firstKey to lastKey
    qint64 lastKey = 0;
};

// The most comparisons a formula may join: each "and" is a level of the query's expression, and
// SQLite takes at most 1,000 levels.
inline constexpr int kMostComparisons = 500;

// Parses the small supported form: comparisons {Field} op 'text' (op one of = <> < <= > >=,
// or the words contains and startswith, which take the text literally) and
// duplicated({Field}, ...) and keys(first, last) (the rows whose integer key is from first to last,
// both included), joined by "and", at most kMostComparisons of them. The empty formula
// selects every row. Throws ReportError saying where the formula left the form.
QList<Condition> parseSelectionFormula(const QString& formula);

// The formula that selects the rows a query's filter keeps (its order is not a selection's).
QString selectionFormula(const dataset::RowQuery& query);

} // namespace reportengine
