/*
 * Writes a Paradox table file from lists of fields and byte values. It creates the file with its
 * field list, adjusts the header, adds a memo file if one is needed, and then packs each record
 * into a zeroed buffer that pxlib appends. Errors reach the test through a callback that keeps
 * pxlib's message for the next failed check. The order matters: the header settings and the memo
 * file have to be in place before the first record.
 */
#include "ParadoxFixture.h"

extern "C" {
#include <paradox.h>
}

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTest>

#include <vector>

namespace testsupport
{

namespace
{

// Shared by the callback and the checks in writeParadoxTable, which clears it first so that a
// message from an earlier table is not reported.
QString s_complaint;

void complain(pxdoc_t*, int level, const char* message, void*)
{
    // Warnings are dropped; of several errors the last one is kept.
    if (level != PX_Warning)
        s_complaint = QString::fromLocal8Bit(message);
}

// pxlib keeps the field list and frees it with the document.
pxfield_t* fieldList(pxdoc_t* doc, const QList<ParadoxField>& fields)
{
    // The array and the copied names come from the document's own allocator, to match the way
    // pxlib releases them.
    auto* list = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * size_t(fields.size()), "fields"));
    for (qsizetype i = 0; i < fields.size(); ++i)
        list[i] = {PX_strdup(doc, fields[i].name.constData()), fields[i].type, fields[i].length, 0};
    return list;
}

void putValue(pxdoc_t* doc, char* data, const ParadoxField& field, const QByteArray& value)
{
    if (value.isEmpty())
        return; // the record starts zeroed: a null value
    // A writable copy, because pxlib takes the text as a non-const pointer.
    QByteArray text = value;
    switch (field.type) {
    case pxfAlpha:
        PX_put_data_alpha(doc, data, field.length, text.data());
        break;
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
        PX_put_data_blob(doc, data, field.length, text.data(), int(text.size()));
        break;
    case pxfDate: {
        const QDate date = QDate::fromString(QString::fromLatin1(value), QStringLiteral("yyyy-MM-dd"));
        // pxlib converts the calendar date to its day number in a value it allocates, which has to
        // be freed through the same document.
        pxval_t* made = PX_make_date(doc, date.year(), date.month(), date.day());
        PX_put_data_long(doc, data, field.length, int(made->value.lval));
        doc->free(doc, made);
        break;
    }
    case pxfTime: {
        const QTime time = QTime::fromString(QString::fromLatin1(value), QStringLiteral("HH:mm:ss"));
        // Stored as milliseconds since midnight: 00:01:30 becomes 90000.
        PX_put_data_long(doc, data, field.length, time.msecsSinceStartOfDay());
        break;
    }
    case pxfTimestamp: {
        const QDateTime stamp =
            QDateTime::fromString(QString::fromLatin1(value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Unlike dates and times, a timestamp is stored as a double, so the result is read from
        // dval.
        pxval_t* made = PX_make_timestamp(doc, stamp.date().year(), stamp.date().month(), stamp.date().day(),
                                          stamp.time().hour(), stamp.time().minute(), stamp.time().second());
        PX_put_data_double(doc, data, field.length, made->value.dval);
        doc->free(doc, made);
        break;
    }
    case pxfShort:
        PX_put_data_short(doc, data, field.length, short(value.toInt()));
        break;
    case pxfLong:
    case pxfAutoInc:
        PX_put_data_long(doc, data, field.length, value.toInt());
        break;
    case pxfNumber:
    case pxfCurrency:
        PX_put_data_double(doc, data, field.length, value.toDouble());
        break;
    case pxfLogical:
        // Only the exact text true gives 1; any other non-empty value is stored as false.
        PX_put_data_byte(doc, data, field.length, value == "true" ? 1 : 0);
        break;
    default:
        QFAIL("the fixture cannot write a field of this type");
    }
}

} // namespace

QList<ParadoxField> oldToolFields()
{
    // The widths add up to records of 79 bytes, with the fields at offsets 0, 40 and 60.
    return {{"Barcode number", pxfAlpha, 40}, {"Barcode type", pxfAlpha, 20}, {"Timestamp", pxfAlpha, 19}};
}

void writeParadoxTable(const QString& path, const ParadoxTableContents& table)
{
    s_complaint.clear();
    pxdoc_t* doc = PX_new3(&complain, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(doc);
    const QByteArray file = QFile::encodeName(path);
    QVERIFY2(PX_create_file(doc, fieldList(doc, table.fields), int(table.fields.size()), file.constData(),
                            pxfFileTypNonIndexDB) == 0,
             qPrintable(s_complaint));
    // pxlib writes every table in code page 1252 as version 7; the header is rewritten with
    // each record, and by setting the table's name.
    doc->px_head->px_doscodepage = table.codePage;
    doc->px_head->px_fileversion = table.version;
    // Follows the two header changes on purpose: for a table without records, this is the write
    // that carries them into the file.
    PX_set_parameter(doc, "tablename", QFileInfo(path).completeBaseName().toLatin1().constData());

    bool memo = false;
    for (const ParadoxField& field : table.fields)
        memo = memo || field.type == pxfMemoBLOb || field.type == pxfFmtMemoBLOb;
    if (memo) {
        pxblob_t* blob = PX_new_blob(doc);
        // The memo file lies beside the table under the same base name: dir/notes.db gets
        // dir/notes.mb.
        const QByteArray memoFile =
            QFile::encodeName(QFileInfo(path).path() + '/' + QFileInfo(path).completeBaseName() + ".mb");
        QVERIFY2(PX_create_blob_file(blob, memoFile.constData()) == 0, qPrintable(s_complaint));
    }

    std::vector<char> record(size_t(doc->px_head->px_recordsize));
    for (const ParadoxRecord& values : table.records) {
        // Cleared for each record, since putValue skips nulls and the previous record's bytes
        // would otherwise show through.
        std::fill(record.begin(), record.end(), '\0');
        int offset = 0;
        for (qsizetype i = 0; i < table.fields.size(); ++i) {
            // A record with fewer values than fields yields empty values here, so its remaining
            // fields are null.
            putValue(doc, record.data() + offset, table.fields[i], values.value(i));
            offset += table.fields[i].length;
        }
        QVERIFY2(PX_put_record(doc, record.data()) >= 0, qPrintable(s_complaint));
    }
    // Closing finishes with the file; only then is the document, along with its field list, freed.
    PX_close(doc);
    PX_delete(doc);
}

} // namespace testsupport
