#pragma once

#include "errors/Error.h"

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <memory>

struct px_doc;

namespace paradox
{

class MemoFile;
class TableFile;

// Every failure of the library, naming the file and, where one is at fault, the record.
class Error : public errors::Error
{
  public:
    using errors::Error::Error;
};

struct Field {
    QString name;
    int type = 0;   // pxlib's field type (pxfAlpha, pxfTimestamp, ...)
    int length = 0; // bytes in a record
    QString typeName() const;
    // Whether record() can give the field as text: binary fields (bytes, BLOb, graphic, OLE,
    // BCD) cannot.
    bool isText() const;
};

// One Paradox table (.db, table versions 3.x to 7.x), read with pxlib, its records in the order
// of its chain of data blocks, each block read once. Alpha and memo text is decoded from the
// code page that the header names (Windows-1252 when it names none); a date or a time stamp
// comes as "YYYY-MM-DD HH:MM:SS", a time as "HH:MM:SS", a number in C notation, a null value as
// empty text. A memo file beside the table (the same name ending in .mb) is used when there is
// one.
class Table
{
  public:
    // Throws Error for a file that is missing, not a Paradox table, damaged (a chain of blocks
    // that goes round or out of the file), cut short, or in a code page that cannot be decoded.
    explicit Table(const QString& path);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const QList<Field>& fields() const { return m_fields; }
    // The records that the data blocks hold, which is what next() gives.
    int recordCount() const { return m_recordCount; }
    // The records that the header counts: a program that stopped while it wrote the table may
    // have left a count that is no longer true.
    qint64 headerRecordCount() const { return m_headerRecords; }
    QString version() const;                        // "7.0"
    int codePage() const;                           // as the header says; 0 when it says none
    QString encodingName() const;                   // what the text is decoded from: "cp1252"
    QString memoFile() const { return m_memoPath; } // empty when there is none

    // The text of the given fields (indexes into fields()) of the next record; false after the
    // last. Throws Error naming the record (counted from 1) and the field for a record that
    // cannot be read or a memo whose text is in a memo file that is missing, and Error for a
    // file that another program changes while it is read.
    bool next(const QList<int>& fieldIndexes, QStringList& values);

  private:
    struct Closer {
        void operator()(px_doc* doc) const;
    };
    struct Block {
        int number; // counted from 1
        int records;
    };
    [[noreturn]] void fail(const QString& what) const;
    [[noreturn]] void failAt(int index, const Field& field, const QString& what) const;
    [[noreturn]] void failChanged() const;
    void readHeaderCounts();
    void followBlocks();
    void readBlock(int number);
    void chooseDecoder();
    void readFields();
    void findMemoFile();
    QString text(int index, const Field& field, char* data);
    QString decode(QByteArrayView bytes);
    QString pxlibSays() const;
    static void onError(px_doc* doc, int level, const char* message, void* self);

    QString m_path;
    qint64 m_fileSize = 0;
    QString m_lastError; // pxlib's first complaint since the last call
    bool m_lastWasWarning = false;
    std::unique_ptr<TableFile> m_file; // pxlib's stream: let go of after the document
    qint64 m_headerRecords = 0;
    int m_firstBlock = 0;
    std::unique_ptr<px_doc, Closer> m_doc;
    QList<Block> m_blocks; // in the order of the chain
    int m_recordCount = 0;
    QByteArray m_block;       // the block being read
    qsizetype m_blockAt = -1; // its place in m_blocks
    int m_inBlock = 0;        // the next record's place in it
    int m_next = 0;           // the next record, counted from 0
    QList<Field> m_fields;
    QList<int> m_offsets; // of each field in a record
    QByteArray m_record;
    QString m_encoding;
    QStringDecoder m_decoder;
    QString m_memoPath;
    std::unique_ptr<MemoFile> m_memo; // let go of before the document
};

} // namespace paradox
