#pragma once

#include "scanlet/BarcodeTable.h"

#include <QString>
#include <QStringList>

#include <memory>

// The rows of a file to import, each as the barcode table's three fields in their order. Every
// member throws scanlet::Error naming the file, the line or record, and what is wrong there.
class ImportSource
{
  public:
    virtual ~ImportSource() = default;

    // What the file is, e.g. "CSV, UTF-8, separated by semicolons, headings on line 1".
    virtual QString kind() const = 0;
    // What the reader left aside, e.g. the columns it ignores; one sentence each.
    virtual QStringList notes() const = 0;
    // The next row; false at the end.
    virtual bool next(QStringList& row) = 0;
    // How much of the file is read, from 0 to 1; below 0 for a pipe, whose length is not known.
    virtual double done() const = 0;
};

// A CSV file: with a heading row naming the fields, or, for a file without one, the columns
// named in order by number, type, timestamp or - (a column to leave out).
std::unique_ptr<ImportSource> openCsvFile(const QString& path, const QStringList& columns);

// A Paradox table: its fields matched by name.
std::unique_ptr<ImportSource> openParadoxTable(const QString& path);

// The names that a CSV heading or a Paradox field may carry for each of the table's fields, in
// the table's order, compared without regard to case: the field's own name, then the heading
// that the barcode report gives it.
inline const QList<QStringList>& fieldNames()
{
    static const QList<QStringList> names{
        {QString::fromLatin1(scanlet::barcodeNumberField), QStringLiteral("Barcode")},
        {QString::fromLatin1(scanlet::barcodeTypeField), QStringLiteral("Type")},
        {QString::fromLatin1(scanlet::timestampField), QStringLiteral("Time stamp")},
    };
    return names;
}
