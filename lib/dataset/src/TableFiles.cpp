/*
 * Stops an output path from overwriting the files of a SQLite table. For the given alias, and for
 * the default one if it differs, the table's possible files are listed and compared with the
 * output; the first collision becomes a message handed to fail.
 */
#include "dataset/TableFiles.h"

#include "SqlErrors.h"

#include "dataset/Alias.h"
#include "dataset/DatabaseError.h"
#include "files/Landing.h"

#include <QDir>

#include <array>

namespace dataset
{

namespace
{

struct TableFile {
    const char* suffix;
    const char* role; // in a message; the database file is the table
};

// The database file must stay first, as index 0 is taken to mean the table itself and has no role
// to print. tableFiles() lists its paths in this order.
constexpr std::array<TableFile, 4> kSqliteFiles{{
    {"", nullptr},
    {"-wal", "the write-ahead log"},
    {"-shm", "the shared-memory index"},
    {"-journal", "the rollback journal"},
}};

// The files that hold the table, whether there or not.
QStringList tableFiles(const AliasDefinition& definition, const QString& tableFileName)
{
    // Only SQLite tables have files to guard here; for other drivers the list is empty.
    if (definition.driver != AliasDefinition::Driver::SQLite)
        return {};
    const QString table = QDir(definition.folder).filePath(databaseFileName(tableFileName));
    QStringList files;
    for (const TableFile& file : kSqliteFiles)
        files << table + QLatin1String(file.suffix);
    return files;
}

// Why a write to output would destroy the table, or empty.
QString outputOntoTable(const QString& output, const AliasDefinition& definition, const QString& tableFileName)
{
    const QStringList guarded = tableFiles(definition, tableFileName);
    const std::optional<files::Collision> hit = files::collision(output, guarded);
    if (!hit)
        return {};
    const char* way = hit->way == files::Collision::Way::ThroughLink ? "is a symbolic link to"
                      : hit->way == files::Collision::Way::SameFile  ? "is another name (a hard link) of"
                                                                     : "is";
    // The position in guarded is also the index into kSqliteFiles. A hit on the "-wal" path gives
    // 1, so the message names that path as "the write-ahead log of" the table; a hit at 0 leaves
    // this part out.
    const qsizetype which = guarded.indexOf(hit->file);
    const QString file = which == 0 ? QString() : QString("%1, %2 of ").arg(hit->file, kSqliteFiles[which].role);
    return QString("Cannot write %1: it %2 %3the table of the alias \"%4\", %5; writing there would destroy the "
                   "table. Choose another file.")
        .arg(output == QLatin1String("-") ? QString("standard output") : output, QLatin1String(way), file,
             definition.name, tableLocation(definition, tableFileName));
}

} // namespace

void refuseOutputOntoTable(const QString& output, const QString& alias, const QString& tableFileName)
{
    QStringList aliases{alias};
    if (!defaultAliasName().isEmpty() && defaultAliasName() != alias)
        aliases << defaultAliasName();
    for (const QString& guarded : aliases) {
        AliasDefinition definition;
        try {
            definition = findAlias(guarded);
        } catch (const DatabaseError&) {
            // An alias that cannot be looked up gives no definition to list files from, so it is
            // passed over and the next is still checked.
            continue;
        }
        if (const QString reason = outputOntoTable(output, definition, tableFileName); !reason.isEmpty())
            fail(reason);
    }
}

} // namespace dataset
