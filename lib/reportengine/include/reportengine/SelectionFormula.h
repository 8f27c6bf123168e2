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

// Parses the small supported form: comparisons {Field} op 'text' joined by "and". The empty
// formula selects every row. Throws ReportError saying where the formula left the form.
QList<Condition> parseSelectionFormula(const QString& formula);

} // namespace reportengine
