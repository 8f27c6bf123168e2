/*
 * Presents a Paradox table as a source of import rows. The constructor opens the table, maps its
 * fields to the barcode fields and collects the notes; next() then reads just the mapped fields
 * and sets them in the barcode table's order. Two lists carry the mapping: m_wanted says which
 * table fields to read, and m_columns where each barcode field stands among the values read.
 * Errors of the Paradox reader leave here through scanlet::fail.
 */
#include "ImportSource.h"

#include "paradox/ParadoxTable.h"
#include "scanlet/Error.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace
{

bool isSqliteFile(const QString& path)
{
    QFile file(path);
    // The length is given because the 16 bytes include a closing zero byte. A file that cannot be
    // opened, or is shorter, gives false.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

class ParadoxSource : public ImportSource
{
  public:
    explicit ParadoxSource(const QString& path) : m_path(QDir::toNativeSeparators(path))
    {
        try {
            // The table is an optional so that it can be built here, inside the try, and not in
            // the initializer list.
            m_table.emplace(path);
        } catch (const paradox::Error& error) {
            // Tested only once the Paradox reader has refused the file, to give a message that
            // names the right command.
            if (isSqliteFile(path))
                scanlet::fail(QStringLiteral("%1 is an SQLite database, not a Paradox table. A backup made by "
                                             "scanlet-db backup comes back with scanlet-db restore %1.")
                                  .arg(m_path));
            // This has to leave the constructor by throwing: the calls below use m_table, which is
            // empty after a failed emplace.
            scanlet::fail(error.message());
        }
        matchFields();
        noteAStaleCount();
    }

    QString kind() const override
    {
        return QStringLiteral("Paradox %1 table, code page %2%3")
            .arg(m_table->version(), m_table->encodingName(),
                 m_table->memoFile().isEmpty() ? QString() : QStringLiteral(", memo file %1").arg(m_table->memoFile()));
    }

    QStringList notes() const override { return m_notes; }

    bool next(QStringList& row) override
    {
        try {
            if (!m_table->next(m_wanted, m_values))
                return false;
        } catch (const paradox::Error& error) {
            scanlet::fail(error.message());
        }
        ++m_next;
        row.resize(m_columns.size());
        // A barcode field that the table lacks has -1 and becomes an empty text, so the row still
        // has one entry for each barcode field.
        for (qsizetype i = 0; i < m_columns.size(); ++i)
            row[i] = m_columns[i] < 0 ? QString() : m_values[m_columns[i]];
        return true;
    }

    // A table without records counts as fully read, which also avoids a division by zero.
    double done() const override { return m_table->recordCount() ? double(m_next) / m_table->recordCount() : 1.0; }

  private:
    // A program that stopped while it wrote the table leaves its header's count behind: the
    // records are what the blocks hold, and both counts are named.
    void noteAStaleCount()
    {
        const qint64 counted = m_table->headerRecordCount();
        const int held = m_table->recordCount();
        // One arg() call replaces each occurrence of its marker, so held fills both places of %3.
        if (counted != held)
            m_notes << QStringLiteral("The table's header counts %1 record%2, and its data blocks hold %3: all %3 "
                                      "are read (a header left so by a program that stopped while it wrote the "
                                      "table).")
                           .arg(counted)
                           .arg(counted == 1 ? "" : "s")
                           .arg(held);
    }

    // Each of the table's fields from the field of the same name; any other field is left out.
    void matchFields()
    {
        const QList<paradox::Field>& fields = m_table->fields();
        m_columns = QList<int>(fieldNames().size(), -1);
        QStringList all, ignored;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const paradox::Field& field = fields[i];
            all << QStringLiteral("\"%1\" (%2)").arg(field.name, field.typeName());
            qsizetype wanted = 0;
            // Ends at fieldNames().size() when nothing matches. Spaces around the table's field
            // name and its letter case do not matter.
            while (wanted < fieldNames().size() &&
                   fieldNames()[wanted].first().compare(field.name.trimmed(), Qt::CaseInsensitive) != 0)
                ++wanted;
            // When two fields match the same barcode field, the first is kept and the later one is
            // listed as left out.
            if (wanted == fieldNames().size() || m_columns[wanted] >= 0) {
                ignored << '"' + field.name + '"';
                continue;
            }
            // Tested after the match, so a field that is left out may be of a type without text.
            if (!field.isText())
                scanlet::fail(QStringLiteral("%1: the field \"%2\" is a %3 field, which holds no text to import.")
                                  .arg(m_path, field.name, field.typeName()));
            // The place is taken before the append. With the fields Timestamp, Note, Barcode
            // number, m_wanted becomes {0, 2} and m_columns {1, -1, 0}: the number is value 1, the
            // type is empty and the timestamp is value 0.
            m_columns[wanted] = int(m_wanted.size());
            m_wanted << int(i);
        }
        // Entry 0 is the barcode number, the one field an import cannot do without.
        if (m_columns[0] < 0)
            scanlet::fail(QStringLiteral("%1 has no field \"%2\", so it holds no barcodes to import. Its fields are: "
                                         "%3.")
                              .arg(m_path, fieldNames()[0].first(),
                                   all.isEmpty() ? QStringLiteral("none") : all.join(QStringLiteral(", "))));
        if (!ignored.isEmpty())
            m_notes << QStringLiteral("Left out the field%1 %2.")
                           .arg(ignored.size() == 1 ? "" : "s", ignored.join(QStringLiteral(", ")));
        // Starts at 1 because a missing field 0 has failed above.
        for (qsizetype field = 1; field < fieldNames().size(); ++field)
            if (m_columns[field] < 0)
                m_notes << QStringLiteral("The table has no field \"%1\": it is left empty.")
                               .arg(fieldNames()[field].first());
    }

    QString m_path;
    std::optional<paradox::Table> m_table;
    QList<int> m_wanted;  // the table's fields to read
    QList<int> m_columns; // for each barcode field, its place among the values read (-1: none)
    QStringList m_values;
    QStringList m_notes;
    int m_next = 0;
};

} // namespace

std::unique_ptr<ImportSource> openParadoxTable(const QString& path)
{
    return std::make_unique<ParadoxSource>(path);
}
