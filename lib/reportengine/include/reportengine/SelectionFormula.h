#pragma once

#include <QList>
#include <QString>

namespace reportengine
{

// One comparison of a selection formula: {field} op 'value'.
struct Condition {
    QString field;
    QString op; // =, <>, <, <=, >, >=
    QString value;
};

// The most comparisons a formula may join: each "and" is a level of the query's expression, and
// SQLite takes at most 1,000 levels.
inline constexpr int kMostComparisons = 500;

// Parses the small supported form: comparisons {Field} op 'text' joined by "and", at most
// kMostComparisons of them. The empty formula selects every row. Throws ReportError saying where
// the formula left the form.
QList<Condition> parseSelectionFormula(const QString& formula);

} // namespace reportengine
