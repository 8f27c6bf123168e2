#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace csv
{
class Reader;
}

// The numbers as decimal text with a point, which the database reads as it stores them.
struct CatalogueItem {
    QString barcode;
    QString name;
    QString expected;
    QString location;
    QString price; // empty: none
};

// A quantity or price as a catalogue file writes it: digits with an optional decimal point, or
// a decimal comma where the file is separated by semicolons (or tabs), since there the comma
// cannot be a separator. Returned with a decimal point; negative, empty or anything else: nullopt.
std::optional<QString> catalogueNumber(QString text, char separator);

// The items of a catalogue CSV file, read through the one CSV reader with its dialect and
// encoding detection. Headings are matched by name whatever their case (Barcode or Barcode
// number, Name, Expected, Location, Price); a file without them names its columns in order
// (barcode, name, expected, location, price, or - to leave one out). Every member throws
// scanlet::Error naming the file, the line and what is wrong there: a missing barcode, a
// quantity or price that is no number of 0 or more, a barcode listed twice (naming both lines,
// also when the two are one GTIN written with and without leading zeros).
class CatalogueFile
{
  public:
    CatalogueFile(const QString& path, const QStringList& columns);
    ~CatalogueFile();

    QString kind() const;
    QStringList notes() const { return m_notes; }
    bool next(CatalogueItem& item);
    qint64 line() const;
    // Whether the file has a column for the field, in the order of columnNames().
    bool hasColumn(int field) const { return m_columns[field] >= 0; }

    static const QStringList& columnNames(); // for --columns, in their order

  private:
    void readHeadings();
    bool nextRecord();
    [[noreturn]] void failAt(qint64 line, const QString& what) const;
    QString field(int column) const;

    QString m_path;
    QFile m_file;
    std::unique_ptr<csv::Reader> m_reader;
    QList<int> m_columns; // by catalogue field: the file's column, or -1
    qsizetype m_width = 0;
    qint64 m_headingLine = 0;
    QStringList m_fields;
    QStringList m_notes;
    QHash<qint64, qint64> m_seenGtin;  // by GTIN-14: the line
    QHash<QString, qint64> m_seenText; // a barcode that is no GTIN, by its text
};
