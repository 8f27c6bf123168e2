/*
 * Reads a Paradox table record by record and turns its fields into text, with pxlib doing the
 * decryption and the conversion of values. The constructor does the checking: it opens the file,
 * holds the raw header against the file's size, lets pxlib parse the header, then sets up the
 * decoder, the fields, the memo file and the list of data blocks. After that next() walks the
 * list, holding one block in m_block and one record in m_record, and text() converts the fields
 * asked for. Failures are thrown as Error, with pxlib's own message, kept by onError(), added
 * where it helps.
 */
#include "paradox/ParadoxTable.h"

#include "MemoFile.h"
#include "Pxlib.h"
#include "TableFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace paradox
{

namespace
{

// Days from 1 January of year 1 (day 1) to 31 December 9999, as Paradox counts dates.
constexpr long lastDay = 3652059;
// A double, so that products with day numbers are worked out in floating point and cannot overflow
// a 32-bit long.
constexpr double msPerDay = 86400000.0;

// Frees what pxlib allocated and handed over.
class PxText
{
  public:
    // The document must outlive this object, as the destructor frees the text through it.
    explicit PxText(pxdoc_t* doc) : m_doc(doc) {}
    ~PxText()
    {
        // The text comes from pxlib's allocator, so the document's own free function has to
        // release it.
        if (m_text)
            m_doc->free(m_doc, m_text);
    }
    // A copy would free the same text a second time.
    PxText(const PxText&) = delete;
    PxText& operator=(const PxText&) = delete;
    char** out() { return &m_text; }
    char* get() const { return m_text; }
    // For an empty holder: a text already held would be dropped without being freed.
    void take(char* text) { m_text = text; }

  private:
    pxdoc_t* m_doc;
    char* m_text = nullptr;
};

// Paradox stores a null number, date or time as zero bytes. pxlib 0.6.8 tells a null long
// integer from a negative one by reading eight bytes of its four on a 64-bit machine, so it is
// told here.
bool isNull(const char* data, int length)
{
    // A stored zero does not pass for null, because Paradox sets the top bit of the first byte for
    // values that are not negative.
    for (int i = 0; i < length; ++i)
        if (data[i])
            return false;
    return true;
}

// Takes ownership of a text that pxlib allocated and frees it on return; a null text gives an
// empty string.
QString formatted(pxdoc_t* doc, char* text)
{
    PxText owned(doc);
    owned.take(text);
    return QString::fromLatin1(text ? text : "");
}

} // namespace

QString Field::typeName() const
{
    switch (type) {
    case pxfAlpha:
        return QStringLiteral("alpha");
    case pxfDate:
        return QStringLiteral("date");
    case pxfShort:
        return QStringLiteral("short number");
    case pxfLong:
        return QStringLiteral("long integer");
    case pxfCurrency:
        return QStringLiteral("money");
    case pxfNumber:
        return QStringLiteral("number");
    case pxfLogical:
        return QStringLiteral("logical");
    case pxfMemoBLOb:
        return QStringLiteral("memo");
    case pxfBLOb:
        return QStringLiteral("binary");
    case pxfFmtMemoBLOb:
        return QStringLiteral("formatted memo");
    case pxfOLE:
        return QStringLiteral("OLE");
    case pxfGraphic:
        return QStringLiteral("graphic");
    case pxfTime:
        return QStringLiteral("time");
    case pxfTimestamp:
        return QStringLiteral("timestamp");
    case pxfAutoInc:
        return QStringLiteral("autoincrement");
    case pxfBCD:
        return QStringLiteral("BCD");
    case pxfBytes:
        return QStringLiteral("bytes");
    default:
        // Reached by a number inside pxlib's range that has no name above, as readFields() checks
        // only the range.
        return QStringLiteral("unknown (%1)").arg(type);
    }
}

// Must agree with the cases in text(): a type accepted here without a case there would end in its
// default branch, which throws.
bool Field::isText() const
{
    switch (type) {
    case pxfAlpha:
    case pxfDate:
    case pxfShort:
    case pxfLong:
    case pxfCurrency:
    case pxfNumber:
    case pxfLogical:
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
    case pxfTime:
    case pxfTimestamp:
    case pxfAutoInc:
        return true;
    default:
        return false;
    }
}

void Table::Closer::operator()(px_doc* doc) const
{
    PX_delete(doc);
}

// pxlib calls this with the pointer given to PX_new3, which is the table. After a warning and then
// two errors, the first error is the one kept.
void Table::onError(px_doc*, int level, const char* message, void* self)
{
    auto* table = static_cast<Table*>(self);
    // pxlib says what it found first, then what it was doing: the first error tells most. A
    // warning gives way to an error.
    if (table->m_lastError.isEmpty() || (level != PX_Warning && table->m_lastWasWarning)) {
        table->m_lastError = QString::fromLocal8Bit(message).trimmed();
        table->m_lastWasWarning = level == PX_Warning;
    }
}

// Begins with a space, so that it can be put straight after a sentence and adds nothing when pxlib
// reported nothing.
QString Table::pxlibSays() const
{
    return m_lastError.isEmpty() ? QString() : QStringLiteral(" (pxlib: %1)").arg(m_lastError);
}

// Does not return: callers rely on the throw and go on without a return of their own.
void Table::fail(const QString& what) const
{
    throw Error(QStringLiteral("%1 %2").arg(QDir::toNativeSeparators(m_path), what));
}

// Index counts from 0 and the message from 1, so index 0 is reported as record 1.
void Table::failAt(int index, const Field& field, const QString& what) const
{
    throw Error(QStringLiteral("%1, record %2, field \"%3\": %4")
                    .arg(QDir::toNativeSeparators(m_path))
                    .arg(index + 1)
                    .arg(field.name, what));
}

// The order of the steps matters: each relies on what the earlier ones have opened or checked. A
// failed step throws, so a constructed table has passed them all.
Table::Table(const QString& path) : m_path(path)
{
    const QFileInfo file(path);
    if (!file.exists())
        fail(QStringLiteral("does not exist."));
    if (!file.isFile())
        fail(QStringLiteral("is not a file."));
    m_file = std::make_unique<TableFile>();
    if (!m_file->open(path))
        fail(QStringLiteral("cannot be read: %1.").arg(m_file->errorString()));
    // The size at opening; the later checks of the header and the blocks use this one figure.
    m_fileSize = m_file->size();
    readHeaderCounts();
    m_doc.reset(PX_new3(&Table::onError, nullptr, nullptr, nullptr, this));
    if (!m_doc)
        fail(QStringLiteral("cannot be read: pxlib could not start") + pxlibSays() + '.');
    if (PX_open_fp(m_doc.get(), m_file->streamForPxlib()) < 0)
        fail(QStringLiteral("is not a Paradox table") + pxlibSays() + '.');
    // From here on the header is read as pxlib parsed it, except for the record count and first
    // block, which readHeaderCounts() took from the file.
    const pxhead_t* head = m_doc->px_head;
    if (head->px_filetype != pxfFileTypIndexDB && head->px_filetype != pxfFileTypNonIndexDB)
        fail(QStringLiteral("is a Paradox index file, not a table: import the .db file beside it."));
    // Also keeps the number of blocks worked out in followBlocks() from going negative.
    if (m_fileSize < head->px_headersize)
        fail(QStringLiteral("is cut short: its header alone takes %1 bytes, and the file has %2. Copy it again from "
                            "where it came from.")
                 .arg(head->px_headersize)
                 .arg(m_fileSize));
    // Before readFields(), which decodes the field names with it.
    chooseDecoder();
    readFields();
    findMemoFile();
    followBlocks();
}

// Defined here, where MemoFile and TableFile are complete types, as their owning pointers need in
// order to delete them.
Table::~Table() = default;

// The record count and the first block as the file has them (pxlib is shown zeros for both).
// In an encrypted table every block is decrypted as it is read, and a header that counts more
// blocks than the file holds is a file cut short, or one that would keep the reader busy for
// minutes. So where the header passes the checks pxlib makes of it (file type, block size and
// version), its block count is held against the file's size first; any other file pxlib refuses.
void Table::readHeaderCounts()
{
    // 0x3A bytes reach just past the version at 0x39, the last byte looked at here.
    const QByteArray head = m_file->read(0, 0x3A);
    if (head.size() < 0x3A)
        return;
    // Without the unsigned cast a byte above 0x7F would be negative and spoil the values put
    // together from it.
    const auto byte = [&head](int at) { return qint64(static_cast<unsigned char>(head[at])); };
    // Low byte first: the bytes 2C 01 00 00 make 300.
    m_headerRecords = qint32(quint32(byte(6) | byte(7) << 8 | byte(8) << 16 | byte(9) << 24));
    m_firstBlock = int(byte(14) | byte(15) << 8);
    const qint64 fileType = byte(4), blockKiB = byte(5), version = byte(0x39);
    if (fileType > 8 || blockKiB < 1 || blockKiB > 32 || version < 3 || version > 15)
        return;
    const qint64 headerSize = byte(2) | byte(3) << 8;
    const qint64 blocks = byte(12) | byte(13) << 8;
    // A header of 2048 bytes and 10 blocks of 4 KiB describe 2048 + 40960 = 43008 bytes. A longer
    // file passes.
    const qint64 described = headerSize + blocks * blockKiB * 1024;
    if (described > m_fileSize)
        fail(QStringLiteral("is cut short: its header describes %1 blocks of records, %2 bytes in all, and the file "
                            "has %3 bytes. Copy the table again from where it came from.")
                 .arg(blocks)
                 .arg(described)
                 .arg(m_fileSize));
}

// The chain of data blocks from the first, each block once: a damaged table's chain may lead
// back into itself or out of the file. What the blocks hold is counted here, as the header's
// count may be stale.
void Table::followBlocks()
{
    const qint64 blockSize = qint64(m_doc->px_head->px_maxtablesize) * 1024;
    // Whole blocks only: 43008 bytes less a header of 2048 hold 10 blocks of 4096, and a partial
    // block at the end is not counted.
    const qint64 inFile = (m_fileSize - m_doc->px_head->px_headersize) / blockSize;
    // Above zero, as readFields() has checked, so it can be divided by.
    const qint64 recordSize = m_doc->px_head->px_recordsize;
    // One more than the blocks, since they are numbered from 1; 0 ends the chain, and as a first
    // block it means an empty table.
    QList<bool> passed(inFile + 1, false);
    qint64 records = 0;
    for (int number = m_firstBlock; number != 0;) {
        // Comes before the lookup in passed, which has no entry beyond inFile.
        if (number > inFile)
            fail(QStringLiteral("is damaged: its chain of blocks leads to block %1, and the file holds %2 blocks.")
                     .arg(number)
                     .arg(inFile));
        if (passed[number])
            fail(QStringLiteral("is damaged: its chain of blocks leads back to block %1, which it passed before, "
                                "and would never end.")
                     .arg(number));
        passed[number] = true;
        readBlock(number);
        const auto word = [this](int at) {
            return int(static_cast<unsigned char>(m_block[at]) | static_cast<unsigned char>(m_block[at + 1]) << 8);
        };
        // With records of 50 bytes, an offset of 450 means 450 / 50 + 1 = 10 records, and an
        // offset of 0 means one.
        const int lastRecordAt = qint16(word(4)); // the offset of the block's last record; negative: none
        const qint64 held = lastRecordAt < 0 ? 0 : lastRecordAt / recordSize + 1;
        // The records follow six bytes of block header. A block of 4096 bytes has room for (4096 -
        // 6) / 50 = 81 records of 50 bytes; without this check next() could copy from beyond the
        // block.
        if (6 + held * recordSize > blockSize)
            fail(QStringLiteral("is damaged: block %1 says it holds %2 records, and %3 fit in it.")
                     .arg(number)
                     .arg(held)
                     .arg((blockSize - 6) / recordSize));
        // A block without records is listed too, and next() passes over it.
        m_blocks << Block{number, int(held)};
        records += held;
        // The next block's number is taken from m_block, so it has to be read before readBlock()
        // overwrites the buffer.
        number = word(0);
    }
    m_recordCount = int(records);
}

// Through pxlib, which decrypts an encrypted table's blocks.
void Table::readBlock(int number)
{
    const pxhead_t* head = m_doc->px_head;
    const long blockSize = long(head->px_maxtablesize) * 1024;
    m_block.resize(blockSize);
    pxstream_t* stream = m_doc->px_stream;
    // Block 1 starts right after the header: with a header of 2048 bytes and blocks of 4096, block
    // 3 starts at 2048 + 2 * 4096 = 10240.
    if (m_doc->seek(m_doc.get(), stream, head->px_headersize + (number - 1) * blockSize, SEEK_SET) < 0 ||
        m_doc->read(m_doc.get(), stream, size_t(blockSize), m_block.data()) != size_t(blockSize))
        fail(QStringLiteral("cannot be read at block %1%2.").arg(number).arg(pxlibSays()));
    // Asked after the read, so that a change seen by then stops the import before a record of this
    // block is used.
    if (m_file->changed())
        failChanged();
}

void Table::failChanged() const
{
    fail(QStringLiteral("changed while it was read: another program writes it. Import it again once that "
                        "program is done, or import a copy."));
}

void Table::chooseDecoder()
{
    const int codePage = m_doc->px_head->px_doscodepage;
    // A header that names no code page is read as Windows-1252.
    const int number = codePage ? codePage : 1252;
    // Converters are known under different names, so 850 is tried as cp850, windows-850 and
    // ibm-850. The encoding is reported in the cp form whichever name matched.
    for (const QString& name : {QStringLiteral("cp%1"), QStringLiteral("windows-%1"), QStringLiteral("ibm-%1")}) {
        m_decoder = QStringDecoder(name.arg(number).toLatin1().constData());
        if (m_decoder.isValid()) {
            m_encoding = QStringLiteral("cp%1").arg(number);
            return;
        }
    }
    fail(QStringLiteral("is written in the code page %1, which this program cannot decode.").arg(number));
}

void Table::readFields()
{
    const int count = PX_get_num_fields(m_doc.get());
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        const pxfield_t* field = PX_get_field(m_doc.get(), i);
        // A length of zero or less would upset the offsets, which are running sums of the lengths.
        if (!field || field->px_ftype < pxfAlpha || field->px_ftype > pxfNumTypes || field->px_flen <= 0)
            fail(QStringLiteral("has a damaged header: field %1 has no known type and size.").arg(i + 1));
        m_fields << Field{decode(field->px_fname ? QByteArrayView(field->px_fname) : QByteArrayView()), field->px_ftype,
                          field->px_flen};
        // Fields of 10, 4 and 8 bytes start at 0, 10 and 14, and the record must then be 22 bytes
        // long.
        m_offsets << offset;
        offset += field->px_flen;
    }
    // Once the sum equals the record size, no field reaches beyond m_record.
    if (count <= 0 || offset != m_doc->px_head->px_recordsize)
        fail(QStringLiteral("has a damaged header: its %1 fields take %2 bytes of records of %3.")
                 .arg(count)
                 .arg(offset)
                 .arg(m_doc->px_head->px_recordsize));
    m_record.resize(offset);
}

void Table::findMemoFile()
{
    const QFileInfo table(m_path);
    const QDir folder = table.dir();
    // The complete base name drops only the last extension, so a.b.db looks for a.b.mb. The name
    // filter ignores case.
    const QStringList beside = folder.entryList(QStringList{table.completeBaseName() + QStringLiteral(".mb")},
                                                QDir::Files, QDir::Name | QDir::IgnoreCase);
    // Not an error yet: text() complains only when a memo cannot be read without the file.
    if (beside.isEmpty())
        return;
    // The name as it is, whatever its case: a table copied from Windows may end in .MB.
    m_memoPath = folder.filePath(beside.first());
    m_memo = std::make_unique<MemoFile>();
    if (!m_memo->attach(m_doc.get(), m_memoPath))
        fail(QStringLiteral("has a memo file %1 beside it, which cannot be opened.").arg(m_memoPath));
}

QString Table::version() const
{
    // The version is held in tenths: 35 gives 3.5 and 70 gives 7.0.
    const int version = m_doc->px_head->px_fileversion;
    return QStringLiteral("%1.%2").arg(version / 10).arg(version % 10);
}

// The number as the header has it, 0 included; encodingName() tells what is really used for
// decoding.
int Table::codePage() const
{
    return m_doc->px_head->px_doscodepage;
}

QString Table::encodingName() const
{
    return m_encoding;
}

QString Table::decode(QByteArrayView bytes)
{
    // Each text stands alone: an incomplete character at the end of one must not run into the
    // next.
    m_decoder.resetState();
    return m_decoder.decode(bytes);
}

// Gives the next record's fields in the order of fieldIndexes, which must be valid positions in
// m_fields. At the end it returns false and leaves values as they were.
bool Table::next(const QList<int>& fieldIndexes, QStringList& values)
{
    // A loop, not a single step, because blocks may be empty. A negative m_blockAt means that no
    // block has been read yet.
    while (m_blockAt < 0 || m_inBlock == m_blocks[m_blockAt].records) {
        if (m_blockAt + 1 == m_blocks.size()) {
            // A last look, since the file may have changed after the last block was read.
            if (m_file->changed())
                failChanged();
            return false;
        }
        readBlock(m_blocks[++m_blockAt].number);
        m_inBlock = 0;
    }
    // An old message must not be blamed on this record.
    m_lastError.clear();
    m_lastWasWarning = false;
    const int index = m_next++;
    // The text conversion takes a writable pointer, so it gets a copy of the record and not the
    // block itself. With records of 50 bytes, the third starts at 6 + 2 * 50 = 106.
    std::memcpy(m_record.data(), m_block.constData() + 6 + qsizetype(m_inBlock++) * m_record.size(),
                size_t(m_record.size()));
    values.resize(fieldIndexes.size());
    for (qsizetype i = 0; i < fieldIndexes.size(); ++i) {
        const int at = fieldIndexes[i];
        values[i] = text(index, m_fields[at], m_record.data() + m_offsets[at]);
    }
    return true;
}

// Returns a null string for a null value and throws through failAt() for one that cannot be
// converted.
QString Table::text(int index, const Field& field, char* data)
{
    pxdoc_t* doc = m_doc.get();
    const bool fixedSize = field.type != pxfAlpha && field.type != pxfMemoBLOb && field.type != pxfFmtMemoBLOb;
    // Fields that hold no text are left out here, so that they reach the default branch and throw
    // even when their bytes are all zero.
    if (fixedSize && field.isText() && isNull(data, field.length))
        return QString();
    switch (field.type) {
    case pxfAlpha: {
        PxText value(doc);
        const int result = PX_get_data_alpha(doc, data, field.length, value.out());
        if (result < 0)
            failAt(index, field, QStringLiteral("cannot be read") + pxlibSays() + '.');
        // A text may fill its field to the last byte, so the search for the end stops at the
        // field's length.
        return result == 0 || !value.get()
                   ? QString()
                   : decode(QByteArrayView(value.get(), strnlen(value.get(), size_t(field.length))));
    }
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb: {
        PxText value(doc);
        int modification = 0, size = 0;
        const int result = PX_get_data_blob(doc, data, field.length, &modification, &size, value.out());
        // Size starts at 0, so a failure that reports no size counts as an empty memo. This test
        // must come first, or a table without a memo file would fail on its empty memos.
        if (result < 0 && size <= 0)
            return QString(); // an empty memo
        if (result < 0 && m_memoPath.isEmpty())
            failAt(index, field,
                   QStringLiteral("its text is in the memo file %1.mb, which is missing: copy it from where the "
                                  "table came from, into the same folder.")
                       .arg(QFileInfo(m_path).completeBaseName()));
        if (result < 0)
            failAt(index, field, QStringLiteral("its text cannot be read from %1").arg(m_memoPath) + pxlibSays() + '.');
        return result == 0 || !value.get() ? QString()
                                           : decode(QByteArrayView(value.get(), strnlen(value.get(), size_t(size))));
    }
    case pxfDate: {
        long days = 0;
        if (PX_get_data_long(doc, data, field.length, &days) <= 0)
            return QString();
        // Day 1 is 1 January of year 1, so 0 and negative numbers are no dates.
        if (days < 1 || days > lastDay)
            failAt(index, field, QStringLiteral("holds no date (day %1).").arg(days));
        // Midnight is added so that a date has the same form as a time stamp.
        return formatted(doc, PX_date2string(doc, days, "Y-m-d")) + QStringLiteral(" 00:00:00");
    }
    case pxfTime: {
        long ms = 0;
        if (PX_get_data_long(doc, data, field.length, &ms) <= 0)
            return QString();
        // The last valid value is 86399999; 45296000 ms is 12:34:56.
        if (ms < 0 || ms >= long(msPerDay))
            failAt(index, field, QStringLiteral("holds no time of day (%1 ms).").arg(ms));
        return formatted(doc, PX_time2string(doc, ms, "H:i:s"));
    }
    case pxfTimestamp: {
        double ms = 0;
        if (PX_get_data_double(doc, data, field.length, &ms) <= 0)
            return QString();
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        // Day 1 starts at 86400000 ms, hence the lower bound.
        if (!(ms >= msPerDay && ms < (lastDay + 1) * msPerDay))
            failAt(index, field, QStringLiteral("holds no time stamp (%1 ms).").arg(ms, 0, 'f', 0));
        return formatted(doc, PX_timestamp2string(doc, ms, "Y-m-d H:i:s"));
    }
    case pxfShort: {
        short value = 0;
        return PX_get_data_short(doc, data, field.length, &value) <= 0 ? QString() : QString::number(value);
    }
    case pxfLong:
    case pxfAutoInc: {
        long value = 0;
        return PX_get_data_long(doc, data, field.length, &value) <= 0 ? QString() : QString::number(value);
    }
    case pxfNumber:
    case pxfCurrency: {
        double value = 0;
        // Fifteen significant digits hide the rounding noise of binary fractions, so 0.1 + 0.2
        // shows as 0.3. From 1e15 on the text has an exponent.
        return PX_get_data_double(doc, data, field.length, &value) <= 0 ? QString() : QString::number(value, 'g', 15);
    }
    case pxfLogical: {
        char value = 0;
        if (PX_get_data_byte(doc, data, field.length, &value) <= 0)
            return QString();
        return value ? QStringLiteral("true") : QStringLiteral("false");
    }
    default:
        // Needs no return after it, as failAt() throws.
        failAt(index, field, QStringLiteral("is a %1 field, which holds no text.").arg(field.typeName()));
    }
}

} // namespace paradox
