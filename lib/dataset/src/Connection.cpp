#include "AliasHints.h"
#include "SqlErrors.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

#include <libpq-fe.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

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

void checkTableFileName(const QString& tableFileName)
{
    if (tableFileName.isEmpty() || tableFileName.contains('/') || tableFileName.contains('\\') ||
        tableFileName.startsWith('.') || tableFileName.startsWith('#') || tableFileName.count('#') > 1 ||
        tableFileName.endsWith('#'))
        fail(QString("The table name \"%1\" is not a plain file name (no folder, not starting with a dot).")
                 .arg(tableFileName));
}

// Why each open connection is read-only, for the message of its first write.
QMutex readOnlyNotesLock;
QHash<QString, QString> readOnlyNotes;

QString userName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::geteuid());
}

// Why this process may not write the table file, or empty when it may: what it may do, not
// only the owner's bits, decides, so another user's table and one in a folder that cannot be
// written open for reading.
QString readOnlyReason(const QString& path)
{
    const QFileInfo file(path);
    // The owner's write bit counts first, so that even a privileged user sees a read-only file as such.
    if (!(file.permissions() & QFileDevice::WriteOwner))
        return QString("%1 has no write permission; make it writable with chmod u+w %1").arg(path);
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0) {
        if (errno == EROFS)
            return QString("%1 is on a file system mounted read-only").arg(path);
        return QString("the user %1 may not write %2, which belongs to %3; ask its owner for write permission")
            .arg(userName(), path, file.owner());
    }
    const QString folder = file.absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QString("the user %1 may not write the folder %2, where a writer keeps the table's journal; ask its "
                       "owner for write permission to the folder")
            .arg(userName(), folder);
    return {};
}

QSqlDatabase openSqliteFile(const QString& name, const QString& options, const QString& connectionName,
                            const QString& path)
{
    QSqlDatabase db = addConnection("QSQLITE", connectionName, "libqt6sql6-sqlite");
    db.setDatabaseName(name);
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        closeConnection(db, connectionName);
        throwSqlError("Cannot open " + path, error);
    }
    return db;
}

QSqlDatabase openSqlite(const AliasDefinition& def, const QString& tableFileName, const QString& connectionName,
                        OpenMode mode)
{
    const QString path = QDir(def.folder).filePath(databaseFileName(tableFileName));
    const QFileInfo file(path);
    if (!file.exists()) {
        if (mode == OpenMode::ExistingTable)
            fail(QString("The table %1 of the database alias \"%2\" is missing: %3 does not exist.%4")
                     .arg(tableFileName, def.name, path, createTableHint(def.name, tableFileName)));
        if (!QDir().mkpath(def.folder))
            fail(QString("Cannot create the folder %1 for the alias \"%2\".").arg(def.folder, def.name));
    }
    QString readOnly = file.exists() ? readOnlyReason(path) : QString();
    const QString timeout = QString("QSQLITE_BUSY_TIMEOUT=%1").arg(def.busyTimeoutMs);
    if (readOnly.isEmpty()) {
        QSqlDatabase db = openSqliteFile(path, timeout, connectionName, path);
        execute(db, "PRAGMA journal_mode=WAL", {}, "Cannot switch " + path + " to write-ahead logging");
        execute(db, "PRAGMA synchronous=FULL", {}, "Cannot set the synchronous mode of " + path);
        return db;
    }
    // Reading a table in write-ahead mode takes its shared-memory file, which only a writer of
    // the folder can create when the table's own writer has none open. Such a table is read
    // as it stands, without that file.
    QSqlDatabase db = openSqliteFile(path, timeout + ";QSQLITE_OPEN_READONLY", connectionName, path);
    if (!QSqlQuery(db).exec("SELECT COUNT(*) FROM sqlite_master")) {
        closeConnection(db, connectionName);
        const QString uri = "file:" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + "?immutable=1";
        db = openSqliteFile(uri, timeout + ";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI", connectionName, path);
        readOnly += "; it is read as it stood when it was opened";
    }
    const QMutexLocker lock(&readOnlyNotesLock);
    readOnlyNotes.insert(connectionName, readOnly);
    return db;
}

// A value of a libpq connection string: in single quotes, with a quote or a backslash escaped,
// so that a service name with a space (or an empty one) stays one value.
QString connectionValue(const QString& value)
{
    QString escaped = value;
    escaped.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + escaped + '\'';
}

QSqlDatabase openPostgres(const AliasDefinition& def, const QString& connectionName)
{
    QSqlDatabase db = addConnection("QPSQL", connectionName, "libqt6sql6-psql");
    QStringList options{"connect_timeout=5"};
    if (!def.service.isEmpty())
        options << "service=" + connectionValue(def.service);
    db.setConnectOptions(options.join(';'));
    db.setHostName(def.host);
    if (def.port)
        db.setPort(def.port);
    db.setDatabaseName(def.database);
    db.setUserName(def.user);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        closeConnection(db, connectionName);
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

QString sqlTableName(const QString& tableFileName)
{
    const qsizetype mark = tableFileName.indexOf('#');
    return mark >= 0 ? tableFileName.mid(mark + 1) : QFileInfo(tableFileName).completeBaseName();
}

QString databaseFileName(const QString& tableFileName)
{
    return tableFileName.section('#', 0, 0);
}

QString tableLocation(const AliasDefinition& def, const QString& tableFileName)
{
    if (def.driver == AliasDefinition::Driver::SQLite)
        return QString("%1 (SQLite table %2)")
            .arg(QDir(def.folder).filePath(databaseFileName(tableFileName)), sqlTableName(tableFileName));
    return QString("%1 in %2").arg(sqlTableName(tableFileName), def.describe());
}

QSqlDatabase openDatabase(const AliasDefinition& def, const QString& tableFileName, const QString& connectionName,
                          OpenMode mode)
{
    checkTableFileName(tableFileName);
    QSqlDatabase db;
    try {
        db = def.driver == AliasDefinition::Driver::SQLite ? openSqlite(def, tableFileName, connectionName, mode)
                                                           : openPostgres(def, connectionName);
        if (mode == OpenMode::ExistingTable && !tableExists(db, sqlTableName(tableFileName)))
            fail(QString("The table %1 of the database alias \"%2\" is missing: %3 holds no table \"%4\".%5")
                     .arg(tableFileName, def.name,
                          def.driver == AliasDefinition::Driver::SQLite ? tableLocation(def, tableFileName)
                                                                        : def.describe(),
                          sqlTableName(tableFileName), createTableHint(def.name, tableFileName)));
    } catch (...) {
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

QString connectionLoss(const QSqlDatabase& db)
{
    if (!db.isValid() || !isPostgres(db))
        return {};
    const QVariant handle = db.driver()->handle();
    // The driver's handle names libpq's struct, as PGconn* or pg_conn*.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return {};
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    if (!connection)
        return {};
    // An idle connection has nothing to read but what a server says when it goes (then the end
    // of the stream); reading that takes libpq to a bad connection. The bound only stops a
    // chatty server from holding the caller.
    for (int reads = 0; PQstatus(connection) == CONNECTION_OK && reads < 16; ++reads) {
        pollfd socket{PQsocket(connection), POLLIN, 0};
        if (::poll(&socket, 1, 0) <= 0)
            break;
        if (!PQconsumeInput(connection))
            break;
    }
    if (PQstatus(connection) == CONNECTION_OK)
        return {};
    const QString said = QString::fromLocal8Bit(PQerrorMessage(connection)).trimmed().section('\n', 0, 0);
    return said.isEmpty() ? QString("the server closed the connection") : said;
}

QString reconnectIfLost(QSqlDatabase& db, const AliasDefinition& def, const QString& tableFileName,
                        const QString& connectionName, const std::function<void()>& dropQueries)
{
    if (def.driver != AliasDefinition::Driver::PostgreSQL)
        return {};
    const QString lost = db.isOpen() ? connectionLoss(db) : QString("an earlier attempt to connect again failed");
    if (lost.isEmpty())
        return {};
    dropQueries();
    closeConnection(db, connectionName);
    db = openDatabase(def, tableFileName, connectionName, OpenMode::ExistingTable);
    return QString("Connected again to the table %1 of the alias \"%2\": the connection was lost (%3).")
        .arg(tableLocation(def, tableFileName), def.name, lost);
}

QString readOnlyNote(const QSqlDatabase& db)
{
    const QMutexLocker lock(&readOnlyNotesLock);
    return readOnlyNotes.value(db.connectionName());
}

void closeConnection(QSqlDatabase& db, const QString& connectionName)
{
    {
        const QMutexLocker lock(&readOnlyNotesLock);
        readOnlyNotes.remove(connectionName);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace dataset
