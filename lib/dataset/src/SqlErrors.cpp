#include "SqlErrors.h"

#include "dataset/DatabaseError.h"

namespace dataset
{

namespace
{

// SQLite's primary result codes that have a remedy worth telling (extended codes keep these
// in their low byte).
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteReadOnly = 8;

QString advice(const QSqlError& error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric)
        return {};
    if (code == sqliteBusy || code == sqliteLocked)
        return "Another program is writing to the table. Wait until it has finished, then try again.";
    if (code == sqliteReadOnly)
        return "The database file is read-only. Make it writable (for example with chmod u+w) and try again.";
    return {};
}

} // namespace

void fail(const QString& text)
{
    throw DatabaseError(text);
}

void throwSqlError(const QString& what, const QSqlError& error)
{
    QString text = what + ": " + error.text().trimmed();
    if (const QString hint = advice(error); !hint.isEmpty())
        text += ". " + hint;
    fail(text);
}

} // namespace dataset
