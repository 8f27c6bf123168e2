/*
 * Opens and closes the connections behind a database alias. openDatabase checks the table name,
 * hands over to openSqlite or openPostgres, and for an existing table makes sure it is really
 * there. A failure on the way takes the connection name out of Qt's list again before the error
 * goes on. Whoever gets a connection ends it with closeConnection and the same name, once its
 * queries are gone.
 */
#include "AliasHints.h"
#include "SqlErrors.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

namespace dataset
{

namespace
{

// Qt registers the name even when the driver is missing, so it is removed again before the error.
QSqlDatabase addConnection(const QString& driver, const QString& connectionName, const char* package)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(connectionName);
        fail(QString("The Qt SQL driver %1 is not installed. Install the package %2.").arg(driver, package));
    }
    return db;
}

// Keeps the joined path inside the alias's folder: "../other.db" fails on its slash. openDatabase
// applies it to both drivers.
void checkTableFileName(const QString& tableFileName)
{
    if (tableFileName.isEmpty() || tableFileName.contains('/') || tableFileName.contains('\\') ||
        tableFileName.startsWith('.'))
        fail(QString("The table name \"%1\" is not a plain file name (no folder, not starting with a dot).")
                 .arg(tableFileName));
}

QSqlDatabase openSqlite(const AliasDefinition& def, const QString& tableFileName, const QString& connectionName,
                        OpenMode mode)
{
    const QString path = QDir(def.folder).filePath(tableFileName);
    const QFileInfo file(path);
    if (!file.exists()) {
        // SQLite would create a missing file on opening, so a table that should exist has to be
        // refused here.
        if (mode == OpenMode::ExistingTable)
            fail(QString("The table %1 of the database alias \"%2\" is missing: %3 does not exist.%4")
                     .arg(tableFileName, def.name, path, createTableHint(def.name, tableFileName)));
        if (!QDir().mkpath(def.folder))
            fail(QString("Cannot create the folder %1 for the alias \"%2\".").arg(def.folder, def.name));
    }
    // The owner's write bit decides, so that even a privileged user sees a read-only file as such.
    const bool readOnly = file.exists() && !(file.permissions() & QFileDevice::WriteOwner);
    QSqlDatabase db = addConnection("QSQLITE", connectionName, "libqt6sql6-sqlite");
    db.setDatabaseName(path);
    // With a time-out of 5000 and a read-only file, the options become
    // "QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY". They count only if set before open().
    QString options = QString("QSQLITE_BUSY_TIMEOUT=%1").arg(def.busyTimeoutMs);
    if (readOnly)
        options += ";QSQLITE_OPEN_READONLY";
    db.setConnectOptions(options);
    if (!db.open()) {
        // Copied first, because closeConnection empties db.
        const QSqlError error = db.lastError();
        closeConnection(db, connectionName);
        throwSqlError("Cannot open " + path, error);
    }
    // Switching to write-ahead logging writes to the file, so a read-only one keeps the mode it
    // has.
    if (!readOnly)
        execute(db, "PRAGMA journal_mode=WAL", {}, "Cannot switch " + path + " to write-ahead logging");
    // SQLite does not store this setting in the file, so each new connection sets it.
    execute(db, "PRAGMA synchronous=FULL", {}, "Cannot set the synchronous mode of " + path);
    return db;
}

QSqlDatabase openPostgres(const AliasDefinition& def, const QString& connectionName)
{
    QSqlDatabase db = addConnection("QPSQL", connectionName, "libqt6sql6-psql");
    QStringList options{"connect_timeout=5"};
    if (!def.service.isEmpty())
        options << "service=" + def.service;
    db.setConnectOptions(options.join(';'));
    db.setHostName(def.host);
    // Port 0 means none was given and leaves the choice to the driver.
    if (def.port)
        db.setPort(def.port);
    db.setDatabaseName(def.database);
    db.setUserName(def.user);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        closeConnection(db, connectionName);
        // The hint decides how the sentence goes on: without one it reads "A password belongs",
        // and with one the hint comes first, followed by "; a password belongs".
        const QString check = aliasCommandHint("Check the alias with:", def.name);
        fail(QString("Cannot connect to the database of the alias \"%1\" (%2): %3.%4 password belongs in libpq's "
                     "password file (~/.pgpass).")
                 .arg(def.name, def.describe(), error.text().trimmed(), check.isEmpty() ? " A" : check + "; a"));
    }
    // A row held by another workstation's open transaction fails after the time-out instead of hanging.
    execute(db, QString("SET lock_timeout = %1").arg(def.busyTimeoutMs), {}, "Cannot set the lock time-out");
    return db;
}

} // namespace

// Drops only the last suffix: "stock.2.db" gives "stock.2".
QString sqlTableName(const QString& tableFileName)
{
    return QFileInfo(tableFileName).completeBaseName();
}

QString tableLocation(const AliasDefinition& def, const QString& tableFileName)
{
    if (def.driver == AliasDefinition::Driver::SQLite)
        return QString("%1 (SQLite table %2)")
            .arg(QDir(def.folder).filePath(tableFileName), sqlTableName(tableFileName));
    return QString("table %1 in %2").arg(sqlTableName(tableFileName), def.describe());
}

QSqlDatabase openDatabase(const AliasDefinition& def, const QString& tableFileName, const QString& connectionName,
                          OpenMode mode)
{
    checkTableFileName(tableFileName);
    QSqlDatabase db;
    try {
        db = def.driver == AliasDefinition::Driver::SQLite ? openSqlite(def, tableFileName, connectionName, mode)
                                                           : openPostgres(def, connectionName);
        // An SQLite file can exist without holding the table, and for PostgreSQL this is the first
        // look for it.
        if (mode == OpenMode::ExistingTable && !tableExists(db, sqlTableName(tableFileName)))
            fail(QString("The table %1 of the database alias \"%2\" is missing: %3 holds no table \"%4\".%5")
                     .arg(tableFileName, def.name, tableLocation(def, tableFileName), sqlTableName(tableFileName),
                          createTableHint(def.name, tableFileName)));
    } catch (...) {
        // The helpers remove the name themselves when open() fails, but not when a later setting
        // is refused. In that case db is still empty here and only the name has to go.
        if (QSqlDatabase::contains(connectionName))
            closeConnection(db, connectionName);
        throw;
    }
    return db;
}

QSqlDatabase openConnection(const QString& alias, const QString& tableFileName, const QString& connectionName)
{
    return openDatabase(findAlias(alias), tableFileName, connectionName, OpenMode::ExistingTable);
}

// The caller's handle is emptied before removeDatabase, which expects no handle or query to be
// using the connection. Other copies of db must be gone by then.
void closeConnection(QSqlDatabase& db, const QString& connectionName)
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace dataset
