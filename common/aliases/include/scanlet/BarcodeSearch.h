#pragma once

#include "barcodes/CheckDigit.h"
#include "dataset/RowQuery.h"
#include "scanlet/BarcodeTable.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// A search of the barcode table as the browse window and `scanlet-db find` offer it.
namespace scanlet
{

struct BarcodeSearch {
    QString text;                         // within the barcode number; empty: any
    QString type;                         // the barcode type exactly; empty: any
    QString from;                         // time stamps from this on: YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS]
    QString to;                           // up to this one; a date alone includes its whole day
    bool duplicatesOnly = false;          // rows whose number and type another row has too
    std::optional<dataset::KeySpan> keys; // the rows of one download; empty: any
    bool badCheckOnly = false;            // rows whose check digit is wrong or whose length does not fit their type
    QString sortField;                    // a field of the table; empty: the table's order
    bool descending = false;
};

// A time stamp bound as the table's text form has it, or nullopt when it is not one.
inline std::optional<QString> timestampBound(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (QDate::fromString(trimmed, "yyyy-MM-dd").isValid())
        return trimmed;
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"})
        if (const QDateTime time = QDateTime::fromString(trimmed, format); time.isValid())
            return time.toString("yyyy-MM-dd HH:mm:ss");
    return std::nullopt;
}

// The search as a query of the table; the time stamps must be valid bounds (timestampBound).
inline dataset::RowQuery barcodeQuery(const BarcodeSearch& search)
{
    using Kind = dataset::FieldTest::Kind;
    dataset::RowQuery query;
    if (!search.text.isEmpty())
        query.tests << dataset::FieldTest{barcodeNumberField, Kind::Contains, search.text};
    if (!search.type.isEmpty())
        query.tests << dataset::FieldTest{barcodeTypeField, Kind::Equals, search.type};
    if (const auto from = timestampBound(search.from))
        query.tests << dataset::FieldTest{timestampField, Kind::AtLeast, *from};
    if (const auto to = timestampBound(search.to)) {
        // Up to the end of a day given alone: before the next one begins.
        if (to->size() == 10)
            query.tests << dataset::FieldTest{timestampField, Kind::Below,
                                              QDate::fromString(*to, "yyyy-MM-dd").addDays(1).toString("yyyy-MM-dd")};
        else
            query.tests << dataset::FieldTest{timestampField, Kind::AtMost, *to};
    }
    if (search.duplicatesOnly)
        query.repeatedFields = QStringList{barcodeNumberField, barcodeTypeField};
    query.keys = search.keys;
    if (search.badCheckOnly)
        query.rowTest = {{barcodeNumberField, barcodeTypeField}, [](const QStringList& values) {
                             const barcodes::Check check = barcodes::checkDigit(values[0], values[1]);
                             return check == barcodes::Check::BadDigit || check == barcodes::Check::WrongLength;
                         }};
    query.sortField = search.sortField;
    query.descending = search.descending;
    return query;
}

} // namespace scanlet
