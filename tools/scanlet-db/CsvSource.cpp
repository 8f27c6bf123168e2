/*
 * Reads a CSV file as rows of the barcode table, in the order of fieldNames(). Opening records the
 * file's size and time, and the headings or the given names settle which column feeds which field;
 * next() then turns one record into one row. Errors pass through a check whether the file has
 * changed since it was opened, because a half-written line would otherwise be blamed for the
 * fault. Pipes have no size, so they report no progress and skip that check.
 */
#include "ImportSource.h"

#include "CsvKind.h"
#include "InputFile.h"

#include "csv/CsvReader.h"
#include "scanlet/Error.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Nanoseconds count too, so a second write within the same second is noticed.
bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class CsvSource : public ImportSource
{
  public:
    // The file is opened first, since the reader is built on it and every later check for changes
    // needs m_opened and m_size.
    CsvSource(const QString& path, const QStringList& columns)
        : m_path(path == QLatin1String("-") ? QStringLiteral("standard input") : QDir::toNativeSeparators(path))
    {
        open(path);
        try {
            m_reader.emplace(m_file);
            if (columns.isEmpty())
                readHeadings();
            else
                m_columns = columnsByName(columns);
        } catch (const csv::ReadError& error) {
            failAt(error);
        }
    }

    QString kind() const override { return csvKind(*m_reader, m_headingLine); }

    QStringList notes() const override { return m_notes; }

    // Gives one entry per table field, whatever the file's column order, and false at the end. The
    // width is checked first because the mapped columns are used as indexes without a further
    // check.
    bool next(QStringList& row) override
    {
        if (!nextRecord())
            return false;
        if (m_fields.size() != m_width)
            failUnlessChanged(
                QStringLiteral("%1, line %2: %3, where %4 %5.")
                    .arg(m_path)
                    .arg(m_reader->line())
                    .arg(m_fields.size() == 1 ? QStringLiteral("1 field")
                                              : QStringLiteral("%1 fields").arg(m_fields.size()))
                    .arg(m_headingLine ? QStringLiteral("the headings name") : QStringLiteral("--columns names"))
                    .arg(m_width));
        // The fields change places with the row's strings of the last row, whose buffers the reader
        // then fills again.
        row.resize(m_columns.size());
        // Each column feeds at most one field, and the swap depends on that: a second swap from
        // the same column would fetch a string of the previous row. Fields without a column are
        // cleared, as row may still hold older text.
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i] < 0)
                row[i].clear();
            else
                row[i].swap(m_fields[m_columns[i]]);
        }
        return true;
    }

    double done() const override
    {
        if (m_size < 0)
            return -1.0; // a pipe: how much will come is not known
        // An empty file counts as done, which also avoids dividing by 0. With 512 of 2048 bytes
        // read the result is 0.25.
        return m_size == 0 ? 1.0 : std::min(1.0, double(m_reader->offset()) / double(m_size));
    }

  private:
    void open(const QString& path)
    {
        openInputFile(m_file, path, m_path, QStringLiteral("scanlet-db import"), m_opened);
        // The size -1 marks anything that is not a regular file; done(), changed() and
        // nextRecord() all go by it.
        m_size = S_ISREG(m_opened.st_mode) ? qint64(m_opened.st_size) : -1;
    }

    // A regular file that another program writes (or cuts short) while it is read.
    bool changed() const
    {
        struct stat now {
        };
        // Asks the open descriptor and not the path, so a file put in its place under the same
        // name does not count as a change. A failing fstat does.
        return m_size >= 0 && (::fstat(m_file.handle(), &now) != 0 || now.st_size != m_opened.st_size ||
                               !sameTime(now.st_mtim, m_opened.st_mtim));
    }

    [[noreturn]] void failChanged() const
    {
        struct stat now {
        };
        ::fstat(m_file.handle(), &now);
        scanlet::fail(QStringLiteral("%1 changed while it was read: it had %2 bytes when the import began, and has %3 "
                                     "now. Import it again once the program that writes it is done, or import a copy.")
                          .arg(m_path)
                          .arg(m_size)
                          .arg(qint64(now.st_size)));
    }

    // What a file cut short while it is read would say of its last line is not the fault.
    [[noreturn]] void failUnlessChanged(const QString& what) const
    {
        // Tested at the moment of the error, so a fault in a file that has stayed the same is
        // still reported in its own words.
        if (changed())
            failChanged();
        scanlet::fail(what);
    }

    // The next record that is not a blank line, where a line holds more than one field.
    bool nextRecord()
    {
        try {
            // With a single column an empty line is a row whose value is empty, so it is kept;
            // with more columns it is skipped.
            while (m_reader->next(m_fields))
                if (m_width == 1 || m_fields.size() > 1 || !m_fields.first().isEmpty())
                    return true;
        } catch (const csv::ReadError& error) {
            failAt(error);
        }
        // The end has to be the end that was seen at opening: a regular file whose reader stopped
        // at another offset than m_size is reported as changed, even if its time looks the same.
        if (changed() || (m_size >= 0 && m_reader->offset() != m_size))
            failChanged();
        return false;
    }

    [[noreturn]] void failAt(const csv::ReadError& error) const
    {
        failUnlessChanged(QStringLiteral("%1, %2.").arg(m_path, error.message()));
    }

    // For each of the table's fields, the column that holds it (-1: none).
    QList<int> columnsByName(const QStringList& names)
    {
        // For number,-,timestamp the result is 0, -1, 2 and the width 3: the dash matches no
        // field, but its column still counts.
        QList<int> columns(fieldNames().size(), -1);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // These names stand in the order of fieldNames(), as the index found here is used as
            // the field's index.
            const qsizetype field = QStringList{"number", "type", "timestamp"}.indexOf(names[i]);
            if (field >= 0)
                columns[field] = int(i);
        }
        m_width = names.size();
        return columns;
    }

    // Goes through nextRecord(), so blank lines before the headings are passed over and
    // m_headingLine is the line where they really stand.
    void readHeadings()
    {
        m_width = 0; // no blank line is a heading
        if (!nextRecord())
            scanlet::fail(QStringLiteral("%1 is empty: it has no heading row, and no rows.").arg(m_path));
        m_headingLine = m_reader->line();
        m_width = m_fields.size();
        m_columns = QList<int>(fieldNames().size(), -1);
        QStringList ignored;
        for (qsizetype column = 0; column < m_fields.size(); ++column) {
            const QString heading = m_fields[column].trimmed();
            qsizetype field = 0;
            // Ends at the number of fields when no field knows the heading; such a column is left
            // out with a note and is no error.
            while (field < fieldNames().size() && !fieldNames()[field].contains(heading, Qt::CaseInsensitive))
                ++field;
            if (field == fieldNames().size()) {
                ignored << '"' + m_fields[column] + '"';
            } else if (m_columns[field] >= 0) {
                scanlet::fail(QStringLiteral("%1, line %2: two columns are headed \"%3\" (columns %4 and %5).")
                                  .arg(m_path)
                                  .arg(m_headingLine)
                                  .arg(fieldNames()[field].first())
                                  .arg(m_columns[field] + 1)
                                  .arg(column + 1));
            } else {
                m_columns[field] = int(column);
            }
        }
        // Only the first field is required. The others may be missing, and each gets a note below
        // that it stays empty.
        if (m_columns[0] < 0)
            scanlet::fail(QStringLiteral("%1, line %2: no column is headed \"%3\"; the headings are %4. A file "
                                         "without headings is read with --columns, e.g. --columns "
                                         "number,type,timestamp.")
                              .arg(m_path)
                              .arg(m_headingLine)
                              .arg(fieldNames()[0].first(), m_fields.join(QStringLiteral(", "))));
        if (!ignored.isEmpty())
            m_notes << QStringLiteral("Left out the column%1 %2.")
                           .arg(ignored.size() == 1 ? "" : "s", ignored.join(QStringLiteral(", ")));
        for (qsizetype field = 1; field < fieldNames().size(); ++field)
            if (m_columns[field] < 0)
                m_notes
                    << QStringLiteral("No column is headed \"%1\": it is left empty.").arg(fieldNames()[field].first());
    }

    QString m_path;
    QFile m_file;
    struct stat m_opened {
    };
    qint64 m_size = -1; // of a regular file, when it was opened
    std::optional<csv::Reader> m_reader;
    QList<int> m_columns;
    qsizetype m_width = 0;
    // Stays 0 when the columns were named by the caller; kind() and the width message choose their
    // words by it.
    qint64 m_headingLine = 0;
    QStringList m_fields;
    QStringList m_notes;
};

} // namespace

std::unique_ptr<ImportSource> openCsvFile(const QString& path, const QStringList& columns)
{
    return std::make_unique<CsvSource>(path, columns);
}
