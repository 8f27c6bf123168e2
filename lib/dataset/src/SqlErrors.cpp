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

QString advice(const QSqlError& error, const QSqlDatabase& db)
{
    // Read as a number, another engine's code can pass for one of these: PostgreSQL's 42501 (no
    // privilege) for SQLite's busy.
    if (db.isValid() && db.driverName() != QLatin1String("QSQLITE"))
        return {};
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (!numeric)
        return {};
    if (code == sqliteBusy || code == sqliteLocked)
        return "Another program is writing to the table. Wait until it has finished, then try again.";
    if (code == sqliteReadOnly) {
        if (const QString note = db.isValid() ? readOnlyNote(db) : QString(); !note.isEmpty())
            return "The table is open read-only: " + note + ".";
        return "The database is read-only for this user: check the permissions of the file and of its folder.";
    }
    return {};
}

} // namespace

void fail(const QString& text)
{
    throw DatabaseError(text);
}

void throwSqlError(const QString& what, const QSqlError& error, const QSqlDatabase& db)
{
    QString text = what + ": " + error.text().trimmed();
    if (const QString hint = advice(error, db); !hint.isEmpty())
        text += ". " + hint;
    fail(text);
}

} // namespace dataset
