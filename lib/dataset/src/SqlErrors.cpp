#include "SqlErrors.h"

#include "dataset/DatabaseError.h"
#include "dataset/SqliteHandle.h"

#include <sqlite3.h>

#include <cstring>

namespace dataset
{

namespace
{

// SQLite's primary result codes that have a remedy worth telling (extended codes keep these
// in their low byte).
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteReadOnly = 8;
constexpr int sqliteIoError = 10;
constexpr int sqliteFull = 13;
constexpr int sqliteCantOpen = 14;

// The system's reason for a failed read or write, which SQLite's words ("disk I/O error") leave out.
QString systemReason(const QString& said, const QSqlDatabase& db)
{
    sqlite3* handle = db.isValid() ? sqliteHandle(db) : nullptr;
    const int reason = handle ? sqlite3_system_errno(handle) : 0;
    if (reason == 0)
        return {};
    const QString words = QString::fromLocal8Bit(std::strerror(reason));
    return said.contains(words) ? QString() : "The system says: " + words + ".";
}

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
    if (code == sqliteIoError || code == sqliteFull || code == sqliteCantOpen)
        return systemReason(error.text(), db);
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
