/*
 * Compares the table's fields with the indexes that FieldIndexes reports as missing, names the
 * fields already covered, then creates the missing indexes one after another, printing an estimate
 * before each and the time taken after it.
 */
#include "IndexCommand.h"

#include "dataset/FieldIndexes.h"
#include "dataset/QueryReader.h"

#include <QLocale>

#include <algorithm>

int indexCommand(const QString& alias, const QString& tableFile, QTextStream& out)
{
    dataset::QueryReader reader(alias, tableFile);
    dataset::FieldIndexes indexes(reader);
    const QList<dataset::FieldIndexes::Index> missing = indexes.missing(reader.target().fields);
    for (const QString& field : reader.target().fields) {
        // A field is covered when no missing index names it; with nothing missing, none_of is true
        // for each field.
        const bool present =
            std::none_of(missing.begin(), missing.end(),
                         [&](const dataset::FieldIndexes::Index& index) { return index.field == field; });
        if (present)
            out << "The index " << dataset::FieldIndexes::indexName(reader.tableName(), field) << " on \"" << field
                << "\" is there already.\n";
    }
    for (const dataset::FieldIndexes::Index& index : missing) {
        out << "Creating the index " << index.name << " on \"" << index.field << "\" (about "
            << QLocale::c().formattedDataSize(index.estimatedBytes, 0) << ")...\n";
        // Flushed so that the announcement can be seen while create() is still working.
        out.flush();
        const dataset::FieldIndexes::Built built = indexes.create(index);
        // A negative built.bytes leaves the size out.
        out << QString("  done in %1 s").arg(built.seconds, 0, 'f', 1)
            << (built.bytes >= 0 ? ", " + QLocale::c().formattedDataSize(built.bytes, 1) : QString()) << ".\n";
    }
    return 0;
}
