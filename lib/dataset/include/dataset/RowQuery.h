#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dataset
{

// One test of a field against a text, which is taken literally: no character of it is a
// wildcard. Texts compare by their bytes (UTF-8), letter case included, on every engine.
struct FieldTest {
    enum class Kind { Contains, StartsWith, Equals, NotEquals, Below, AtMost, Above, AtLeast };
    QString field;
    Kind kind = Kind::Equals;
    QString text;
};

// Rows whose integer key is from first to last, both included.
struct KeySpan {
    qint64 first = 0;
    qint64 last = 0;
};

// A test that SQL cannot put: of the named fields' values (a missing one as an empty text), in
// that order. No index serves it, so a query with one reads its rows in order and skips those
// it refuses, a chunk at a time.
struct RowTest {
    QStringList fields;
    std::function<bool(const QStringList& values)> holds;

    explicit operator bool() const { return bool(holds); }
};

// Which rows to show and in what order: every test holds; with repeatedFields, only rows whose
// values of those fields occur in another row too (a missing value matches a missing one); with
// keys, only the rows of that range; and rowTest holds, when there is one.
// Rows sort by sortField (missing values first), then by key, in the same direction; an empty
// sortField sorts by key alone.
struct RowQuery {
    QList<FieldTest> tests;
    QStringList repeatedFields;
    std::optional<KeySpan> keys;
    RowTest rowTest;
    QString sortField;
    bool descending = false;

    bool filters() const { return !tests.isEmpty() || !repeatedFields.isEmpty() || keys.has_value() || rowTest; }
};

} // namespace dataset
