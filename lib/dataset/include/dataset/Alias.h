#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace dataset
{

// Where an alias points. SQLite: a folder whose files are the tables. PostgreSQL: a libpq
// service, or host/port/database/user; the password is never kept here (libpq's password file
// or peer authentication supplies it).
struct AliasDefinition {
    enum class Driver { SQLite, PostgreSQL };

    QString name;
    Driver driver = Driver::SQLite;
    QString folder;                        // SQLite
    QString service, host, database, user; // PostgreSQL
    int port = 0;                          // PostgreSQL; 0 = libpq's default
    int busyTimeoutMs = 5000;              // how long a write waits for another writer before it fails
    bool builtIn = false;                  // the default alias, which no registry entry defines

    QString describe() const;
};

// What the program that uses the registry says about itself: the folder of its own under the
// user's configuration and data folders, the alias that needs no definition, and the commands
// that messages suggest for mending an alias or a missing table (either may be left empty).
struct AliasRegistry {
    QString folderName;   // the registry is $XDG_CONFIG_HOME/<folderName>/aliases.ini
    QString defaultAlias; // without a definition: SQLite in $XDG_DATA_HOME/<folderName>
    std::function<QString(const QString& alias)> aliasCommand;
    std::function<QString(const QString& alias, const QString& tableFileName)> createTableCommand;
};

// Set once by the program, before any alias is looked up.
void setAliasRegistry(const AliasRegistry& registry);

// The registry file: $XDG_CONFIG_HOME/<folderName>/aliases.ini.
QString aliasRegistryPath();

// The alias that needs no definition, as the program named it.
QString defaultAliasName();

// The alias as defined in the registry; the default alias falls back to SQLite in
// $XDG_DATA_HOME/<folderName>. Throws DatabaseError for an unknown alias or a malformed entry.
AliasDefinition findAlias(const QString& alias);

// Writes the alias into the registry, replacing an earlier definition. Throws DatabaseError.
void defineAlias(const AliasDefinition& definition);

// The SQL table that a table file name stands for: "orders.db" holds the table "orders". A
// table that shares another's file, so that one transaction may write both, is named after
// that file and a '#': "orders.db#history" is the table "history" of the file orders.db.
QString sqlTableName(const QString& tableFileName);

// The file (under an SQLite alias's folder) that holds the table of tableFileName: "orders.db"
// for "orders.db" and for "orders.db#history".
QString databaseFileName(const QString& tableFileName);

enum class OpenMode {
    ExistingTable, // the table must be there
    CreateStore,   // create a missing SQLite folder and file (the table is the caller's business)
};

// Where the table of tableFileName lives under the definition, in words that follow "the table":
// "/srv/scans/output.db (SQLite table output)", "output in PostgreSQL host=db.example".
QString tableLocation(const AliasDefinition& definition, const QString& tableFileName);

// Opens a connection named connectionName to the definition's database. SQLite runs in WAL
// mode with synchronous=FULL (a commit is on disk when it returns) and the alias's busy
// time-out; a file without write permission is opened read-only. Throws DatabaseError saying
// what is missing and how to mend it.
QSqlDatabase openDatabase(const AliasDefinition& definition, const QString& tableFileName,
                          const QString& connectionName, OpenMode mode);

// Opens a connection of its own, named connectionName, to where alias points, ready to reach
// the table of tableFileName. Throws DatabaseError saying what is missing and how to mend it.
QSqlDatabase openConnection(const QString& alias, const QString& tableFileName, const QString& connectionName);

// Why the PostgreSQL connection was lost (its server restarted, say), or empty while it holds:
// what the server said on leaving is read without a round trip, so a statement is never sent on
// a connection known to be gone. An SQLite connection is never lost.
QString connectionLoss(const QSqlDatabase& db);

// A host that keeps a connection for long calls this before each operation. When db's
// PostgreSQL connection is lost (or an earlier call could not make it again), it drops db's
// queries through dropQueries, makes the connection again to the definition as before and
// returns a line that tells of it; while db holds it returns empty. Throws DatabaseError when
// the server cannot be reached, and the next call tries again.
QString reconnectIfLost(QSqlDatabase& db, const AliasDefinition& definition, const QString& tableFileName,
                        const QString& connectionName, const std::function<void()>& dropQueries);

// Closes and unregisters the connection; db is left empty. Every query on it must be gone
// first, or Qt keeps the connection registered.
void closeConnection(QSqlDatabase& db, const QString& connectionName);

} // namespace dataset
