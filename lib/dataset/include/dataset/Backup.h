#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace dataset
{

// Copies the table of tableFileName under alias into an SQLite file at path: one consistent
// snapshot, whatever other programs write meanwhile. On SQLite the table's database file is
// copied with SQLite's online backup; on PostgreSQL the table's fields are copied into an SQLite
// database in memory within one snapshot, and that is backed up to the file the same way. The
// copy holds the table under its own SQL name, keeps no write-ahead log, passes PRAGMA
// integrity_check and is on disk before it takes path's place; a file there before stays as it
// was until then. A symbolic link at path is written through, and a path onto the table's own
// files is refused (outputOntoTable()). A row's key is its rowid in the copy. The tables
// besides (SQL names) of the same database go with it where they exist, in the same snapshot.
// Returns the number of rows copied. Throws DatabaseError.
qint64 backupTable(const QString& alias, const QString& tableFileName, const QStringList& fields, const QString& path,
                   const QStringList& besides = {});

// A backup file opened to be read back: an SQLite database, opened read-only, that passes
// PRAGMA integrity_check and holds the SQL table sqlTable with every one of fields.
class BackupFile
{
  public:
    // Throws DatabaseError saying why the file is not such a backup.
    BackupFile(const QString& path, const QString& sqlTable, const QStringList& fields);
    ~BackupFile();
    BackupFile(const BackupFile&) = delete;
    BackupFile& operator=(const BackupFile&) = delete;

    qint64 rowCount() const { return m_rows; }
    // The next row's values in the order of fields, the rows in the order they were stored;
    // false after the last. Throws DatabaseError.
    bool next(QStringList& row);
    // A read of the backup's own, for the tables stored beside the rows. Throws DatabaseError.
    QSqlQuery read(const QString& sql, const QVariantList& values = {}) const;

  private:
    void open(const QString& sqlTable, const QStringList& fields);
    [[noreturn]] void refuse(const QString& why) const;
    QString m_path;
    QString m_sqlTable;
    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_reading;
    qsizetype m_fieldCount = 0;
    qint64 m_rows = 0;
};

} // namespace dataset
