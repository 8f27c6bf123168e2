/*
 * Copies a live table into one SQLite file, and reads such a file back. The copying side opens a
 * connection of its own; when that is not SQLite, the rows are first gathered in an SQLite
 * database in memory, so that both kinds pass through the same online backup, integrity check and
 * row count. The copy grows under a temporary name and is renamed over the target near the end, so
 * a failure before the rename leaves an earlier backup as it was. The reading side opens a file
 * read-only, refuses it unless it is sound and holds the wanted table and fields, and then gives
 * its rows one by one.
 */
#include "dataset/Backup.h"

#include "SqlErrors.h"
#include "dataset/BoundStatement.h"

#include "dataset/Alias.h"
#include "dataset/Sql.h"
#include "dataset/SqliteHandle.h"
#include "dataset/TableFiles.h"
#include "files/DiskSync.h"
#include "files/Landing.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace dataset
{

namespace
{

QString newConnectionName(const char* purpose)
{
    // Qt keeps connections by name for the whole process, and adding a name twice replaces the
    // first connection. One counter serves every purpose and thread: "backup.source" may get
    // dataset.backup.source.1 and "backup.memory" then dataset.backup.memory.2.
    static std::atomic<int> serial{0};
    return QString("dataset.%1.%2").arg(QLatin1String(purpose)).arg(++serial);
}

// A connection of the backup's own, closed however the backup ends.
struct OwnConnection {
    QString name;
    QSqlDatabase db;
    ~OwnConnection()
    {
        // The name is set before the connection exists. It may never have been added, or
        // openDatabase may have removed it already on failure; then there is nothing to close.
        if (QSqlDatabase::contains(name))
            closeConnection(db, name);
    }
};

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteFile = std::unique_ptr<sqlite3, SqliteCloser>;

// One statement on the copy; the single text it gives, if any.
QString runOnCopy(sqlite3* copy, const QString& sql, const QString& what)
{
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves the statement null, so throwing here leaks nothing.
    if (sqlite3_prepare_v2(copy, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throwSqlError(what, sqliteError(copy));
    QString result;
    int stepped = sqlite3_step(statement);
    // The text must be copied now: the next step makes SQLite's pointer invalid.
    if (stepped == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // Stepping on to the end lets an error in a later row show, though only the first row's text
    // is returned.
    while (stepped == SQLITE_ROW)
        stepped = sqlite3_step(statement);
    // Taken before the finalize, which may change the error the connection holds.
    const QSqlError error = stepped == SQLITE_DONE ? QSqlError() : sqliteError(copy);
    sqlite3_finalize(statement);
    if (stepped != SQLITE_DONE)
        throwSqlError(what, error);
    return result;
}

void syncFile(const QString& path, const QString& what)
{
    // The result is an errno value, with 0 for success.
    if (const int error = files::syncToDisk(path))
        fail(QString("Cannot take %1 to disk: %2.").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

// The rows of a PostgreSQL table, read in one statement (one snapshot), into a table of the same
// name in an SQLite database in memory; each row's key id becomes its rowid there.
void copyRows(const QSqlDatabase& from, const QString& sqlTable, const QStringList& fields, const QSqlDatabase& to)
{
    createTextTable(to, sqlTable, fields);
    QStringList quoted;
    for (const QString& field : fields)
        quoted << quoteIdentifier(field);
    // With an id column, ids 3 and 7 become rowids 3 and 7. Without one, NULL is inserted as the
    // rowid and SQLite numbers the rows 1, 2 and so on as they are read.
    const bool keyed = from.record(sqlTable).contains("id");
    QSqlQuery rows = execute(from,
                             "SELECT " + QString(keyed ? "id, " : "NULL, ") + quoted.join(", ") + " FROM " +
                                 quoteIdentifier(sqlTable) + (keyed ? " ORDER BY id" : ""),
                             {}, "Cannot read the rows of the table " + sqlTable);
    // One transaction around all the inserts, so that SQLite does not commit after each row.
    execute(to, "BEGIN", {}, "Cannot copy the rows of the table " + sqlTable);
    // One mark more than there are fields, for the rowid in front: two fields give "?, ?, ?".
    QStringList marks(fields.size() + 1, "?");
    BoundStatement insert(to,
                          "INSERT INTO " + quoteIdentifier(sqlTable) + " (rowid, " + quoted.join(", ") + ") VALUES (" +
                              marks.join(", ") + ")",
                          "Cannot copy the rows of the table " + sqlTable);
    QStringList row(fields.size() + 1);
    while (rows.next()) {
        // Runs up to and including fields.size(), because column 0 is the id and field i sits in
        // column i + 1.
        for (qsizetype i = 0; i <= fields.size(); ++i)
            row[i] = rows.value(int(i)).toString();
        insert.run(row);
    }
    // next() returns false at the end and on an error alike; without this check a broken read
    // would pass for a complete table.
    if (rows.lastError().isValid())
        throwSqlError("Cannot read the rows of the table " + sqlTable, rows.lastError(), from);
    execute(to, "COMMIT", {}, "Cannot copy the rows of the table " + sqlTable);
}

// A table of another program's beside the copied one, every column as it stands, in one read.
void copyWholeTable(const QSqlDatabase& from, const QString& sqlTable, const QSqlDatabase& to)
{
    const QSqlRecord record = from.record(sqlTable);
    QStringList quoted;
    for (int i = 0; i < record.count(); ++i)
        quoted << quoteIdentifier(record.fieldName(i));
    // The columns are declared without a type, so SQLite converts none of the values bound to
    // them.
    execute(to, "CREATE TABLE " + quoteIdentifier(sqlTable) + " (" + quoted.join(", ") + ")", {},
            "Cannot copy the table " + sqlTable);
    QSqlQuery rows = execute(from, "SELECT * FROM " + quoteIdentifier(sqlTable), {},
                             "Cannot read the rows of the table " + sqlTable);
    QSqlQuery insert(to);
    if (!insert.prepare("INSERT INTO " + quoteIdentifier(sqlTable) + " VALUES (" +
                        QStringList(record.count(), "?").join(", ") + ")"))
        throwSqlError("Cannot copy the table " + sqlTable, insert.lastError(), to);
    while (rows.next()) {
        for (int i = 0; i < record.count(); ++i)
            insert.bindValue(i, rows.value(i));
        if (!insert.exec())
            throwSqlError("Cannot copy the rows of the table " + sqlTable, insert.lastError(), to);
    }
}

// SQLite's online backup of a whole database, in one step: the copy is the database as one read
// transaction saw it, whatever others commit meanwhile. A writer that holds a lock the step
// needs (only while it checkpoints) is waited for up to the alias's time-out.
void copyDatabase(sqlite3* from, sqlite3* to, int busyTimeoutMs)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    // When the backup cannot start, SQLite leaves the error on the destination's handle, hence
    // sqliteError(to).
    if (!backup)
        throwSqlError("Cannot start the backup", sqliteError(to));
    const QDeadlineTimer deadline(busyTimeoutMs);
    // -1 asks for all the remaining pages in one call. A busy step is repeated every 20 ms until
    // the deadline, so a time-out of 100 allows about five more tries, and 0 allows none.
    int stepped = sqlite3_backup_step(backup, -1);
    while ((stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) && !deadline.hasExpired()) {
        sqlite3_sleep(20);
        stepped = sqlite3_backup_step(backup, -1);
    }
    // Must be called after a failed step too: it frees the backup and leaves the step's error on
    // the destination, where the next lines read it.
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        throwSqlError("Cannot copy the table", sqliteError(to));
}

} // namespace

// Returns the number of rows counted in the finished copy, not in the live table. An SQLite source
// is copied as a whole database, so fields and besides matter only on the way through memory.
qint64 backupTable(const QString& alias, const QString& tableFileName, const QStringList& fields, const QString& path,
                   const QStringList& besides)
{
    const AliasDefinition def = findAlias(alias);
    const QString sqlTable = sqlTableName(tableFileName);
    // A link is written through: the file it leads to is the one replaced.
    const QFileInfo target(files::landingPath(path));
    if (target.exists() && !target.isFile())
        fail(QString("Cannot back up to %1: it is not a plain file.").arg(path));
    refuseOutputOntoTable(path, alias, tableFileName);

    OwnConnection source{newConnectionName("backup.source"), {}};
    source.db = openDatabase(def, tableFileName, source.name, OpenMode::ExistingTable);
    // Declared outside the branch below because from may point into it: source and memory must
    // both stay open until copyDatabase has returned.
    OwnConnection memory{newConnectionName("backup.memory"), {}};
    sqlite3* from = sqliteHandle(source.db);
    // No SQLite handle means the table lives on a server, and its rows have to be brought into an
    // SQLite database first.
    if (!from) {
        memory.db = QSqlDatabase::addDatabase("QSQLITE", memory.name);
        memory.db.setDatabaseName(":memory:");
        if (!memory.db.open())
            throwSqlError("Cannot make room for the copy in memory", memory.db.lastError());
        // One repeatable read: the table and those beside it as they stood at one moment.
        execute(source.db, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, "Cannot start the backup");
        copyRows(source.db, sqlTable, fields, memory.db);
        // Tables named in besides that the source does not hold are passed over without an error.
        for (const QString& beside : besides)
            if (tableExists(source.db, beside))
                copyWholeTable(source.db, beside, memory.db);
        execute(source.db, "COMMIT", {}, "Cannot finish reading the table " + sqlTable);
        from = sqliteHandle(memory.db);
    }

    // The copy is made beside its place, and takes it only once it is sound and on disk.
    const QString folder = target.absolutePath();
    // In the target's own folder, so that the rename stays within one file system. For stock.db
    // the name is .stock.db. and six random characters.
    QTemporaryFile partial(QDir(folder).filePath("." + target.fileName() + ".XXXXXX"));
    if (!partial.open())
        fail(QString("Cannot write a backup in %1: %2.").arg(folder, partial.errorString()));
    // Only the name is needed from here on; the file stays on disk, and is deleted with partial if
    // anything below throws.
    partial.close();
    qint64 rows = 0;
    {
        // The block closes the SQLite handle before the file is synced and renamed.
        sqlite3* opened = nullptr;
        const int result =
            sqlite3_open_v2(QFile::encodeName(partial.fileName()).constData(), &opened, SQLITE_OPEN_READWRITE, nullptr);
        // SQLite can hand back a handle even when opening fails. It carries the error's text and
        // has to be closed, so it gets its owner before the result is looked at.
        SqliteFile copy(opened);
        if (result != SQLITE_OK)
            throwSqlError("Cannot write the backup " + path, sqliteError(copy.get()));
        copyDatabase(from, copy.get(), def.busyTimeoutMs);
        // One file that stands alone, not a database and its write-ahead log.
        runOnCopy(copy.get(), "PRAGMA journal_mode=DELETE", "Cannot finish the backup " + path);
        const QString integrity = runOnCopy(copy.get(), "PRAGMA integrity_check", "Cannot check the backup " + path);
        // A sound database gives the single row "ok"; otherwise this holds the first problem
        // found.
        if (integrity != "ok")
            fail(QString("The backup failed SQLite's integrity check (%1); %2 was left as it was.")
                     .arg(integrity, path));
        // Also shows that the table arrived: without it the statement cannot be prepared and the
        // backup fails here.
        rows = runOnCopy(copy.get(), "SELECT COUNT(*) FROM " + quoteIdentifier(sqlTable),
                         "Cannot count the rows of the backup")
                   .toLongLong();
    }
    // Before the rename, or a crash could leave the target's name on a file whose contents never
    // reached the disk.
    syncFile(partial.fileName(), "the backup");
    if (std::rename(QFile::encodeName(partial.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        fail(QString("Cannot put the backup in place as %1: %2.")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // The file now bears the target's name, so the temporary file's clean-up has nothing left to
    // delete.
    partial.setAutoRemove(false);
    // Syncing the folder makes the rename itself last through a crash. An error here is thrown
    // although the new backup is already in place.
    syncFile(folder, "the folder of the backup");
    return rows;
}

BackupFile::BackupFile(const QString& path, const QString& sqlTable, const QStringList& fields)
    : m_path(path), m_sqlTable(sqlTable), m_connectionName(newConnectionName("backup.file")),
      m_fieldCount(fields.size())
{
    // A constructor that throws gets no destructor call, so the connection has to be closed here.
    try {
        open(sqlTable, fields);
    } catch (...) {
        // Every query of the connection is gone with the frames of open().
        m_reading.reset();
        if (QSqlDatabase::contains(m_connectionName))
            closeConnection(m_db, m_connectionName);
        throw;
    }
}

void BackupFile::open(const QString& sqlTable, const QStringList& fields)
{
    const QFileInfo file(m_path);
    if (!file.exists())
        fail(QString("%1 does not exist.").arg(m_path));
    if (!file.isFile())
        refuse("it is not a plain file");
    m_db = QSqlDatabase::addDatabase("QSQLITE", m_connectionName);
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions("QSQLITE_OPEN_READONLY");
    if (!m_db.open())
        refuse("it cannot be opened as an SQLite database (" + m_db.lastError().databaseText() + ")");
    // Anything but an SQLite database fails its first statement.
    QSqlQuery check(m_db);
    if (!check.exec("PRAGMA integrity_check"))
        refuse("it is not an SQLite database (" + check.lastError().databaseText() + ")");
    QStringList problems;
    while (check.next())
        problems << check.value(0).toString();
    // Exactly one row "ok" passes; an empty answer is refused as well.
    if (problems != QStringList{"ok"})
        refuse("it is damaged: SQLite's integrity check says " + problems.join("; "));
    if (!tableExists(m_db, sqlTable)) {
        QSqlQuery tables = execute(m_db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {},
                                   "Cannot list the tables of " + m_path);
        QStringList names;
        while (tables.next())
            names << tables.value(0).toString();
        refuse(QString("it holds no table \"%1\"%2")
                   .arg(sqlTable,
                        names.isEmpty() ? QString(" (no table at all)") : "; its tables are: " + names.join(", ")));
    }
    const QSqlRecord record = m_db.record(sqlTable);
    // The columns are selected in the order of fields, whatever their order in the file, and
    // columns not asked for are ignored.
    QStringList quoted;
    for (const QString& field : fields) {
        if (!record.contains(field))
            refuse(QString("its table \"%1\" has no field \"%2\"").arg(sqlTable, field));
        quoted << quoteIdentifier(field);
    }
    QSqlQuery count =
        execute(m_db, "SELECT COUNT(*) FROM " + quoteIdentifier(sqlTable), {}, "Cannot count the rows of " + m_path);
    m_rows = count.next() ? count.value(0).toLongLong() : 0;
    // Kept open for next(). Rowid order is the order of the source's ids where copyRows kept them.
    m_reading = std::make_unique<QSqlQuery>(
        execute(m_db, "SELECT " + quoted.join(", ") + " FROM " + quoteIdentifier(sqlTable) + " ORDER BY rowid", {},
                "Cannot read the rows of " + m_path));
}

BackupFile::~BackupFile()
{
    // The query must go before its connection, which Qt cannot remove cleanly while a query still
    // uses it.
    m_reading.reset();
    closeConnection(m_db, m_connectionName);
}

void BackupFile::refuse(const QString& why) const
{
    fail(QString("%1 is not a backup of the table \"%2\": %3.").arg(m_path, m_sqlTable, why));
}

// The returned query runs on this object's connection, so it must be gone before the BackupFile
// is.
QSqlQuery BackupFile::read(const QString& sql, const QVariantList& values) const
{
    return execute(m_db, sql, values, "Cannot read " + m_path);
}

bool BackupFile::next(QStringList& row)
{
    // False means the end only if the query holds no error. At the end, row keeps what the caller
    // had in it.
    if (!m_reading->next()) {
        if (m_reading->lastError().isValid())
            throwSqlError("Cannot read the rows of " + m_path, m_reading->lastError());
        return false;
    }
    row.resize(m_fieldCount);
    for (qsizetype i = 0; i < m_fieldCount; ++i)
        row[i] = m_reading->value(int(i)).toString();
    return true;
}

} // namespace dataset
