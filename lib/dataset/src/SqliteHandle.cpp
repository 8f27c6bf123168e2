/*
 * Reaches through Qt's SQL driver to the SQLite connection beneath it, and turns that connection's
 * latest error into a QSqlError.
 */
#include "dataset/SqliteHandle.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>

namespace dataset
{

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    // The type name is compared before the cast below, which would otherwise read some other
    // driver's handle as an sqlite3 pointer.
    if (db.driverName() != QLatin1String("QSQLITE") || !handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QSqlError sqliteError(sqlite3* handle)
{
    // SQLite keeps only the latest call's error, so ask before using the connection again.
    QString text = QString::fromUtf8(sqlite3_errmsg(handle));
    // SQLite's words for a failed read or write ("disk I/O error") leave out the system's reason.
    const int code = sqlite3_errcode(handle);
    if (const int reason = sqlite3_system_errno(handle);
        reason != 0 && (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN))
        text += QString(" (%1)").arg(QString::fromLocal8Bit(std::strerror(reason)));
    return QSqlError(QString(), text, QSqlError::StatementError, QString::number(sqlite3_extended_errcode(handle)));
}

} // namespace dataset
