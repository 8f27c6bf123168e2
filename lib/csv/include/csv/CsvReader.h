#pragma once

#include "errors/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringList>

#include <memory>

namespace csv
{

// A fault in the text, at a line (counted from 1).
class ReadError : public errors::Error
{
  public:
    ReadError(qint64 line, const QString& what)
        : errors::Error(QStringLiteral("line %1: %2").arg(line).arg(what)), m_line(line)
    {
    }
    qint64 line() const { return m_line; }

  private:
    qint64 m_line;
};

enum class Encoding { Utf8, Utf8WithBom, Windows1252 };

// Reads RFC 4180 records from a device (a file, a pipe), a piece at a time: what it holds at
// once is the record being read and the piece it came in. The encoding is UTF-8, with or
// without a byte order mark, while every byte says so, and Windows-1252 from the first record
// that is not UTF-8 on; the separator is a comma, a semicolon or a tab, whichever the first
// line holds most of outside quotes (a tab before a semicolon before a comma where they tie: a
// decimal comma is likelier than a stray semicolon). Lines end with CRLF, LF or CR; a line with
// nothing on it is a record of one empty field, as RFC 4180 has it (a one-column file may hold
// empty values); a quote inside an unquoted field is taken as it stands, as spreadsheets do.
class Reader
{
  public:
    static constexpr qint64 defaultLongestRecord = 1 << 20;

    // The device must stay open while the reader reads it. Throws ReadError for a first line
    // in UTF-16, or a device that cannot be read.
    explicit Reader(QIODevice& device, qint64 longestRecord = defaultLongestRecord);
    // The same, for text held in memory.
    explicit Reader(QByteArrayView text);
    ~Reader();

    // What the records read so far are in.
    Encoding encoding() const { return m_encoding; }
    char separator() const { return m_separator; }

    // The next record's fields; false at the end of the text. The strings are decoded into the
    // ones fields holds, reusing their buffers where nothing else shares them; an empty field is
    // an empty string, never a null one. Throws ReadError for a quoted field that never ends or
    // that a character follows after its closing quote, a record longer than the longest
    // allowed, a NUL byte, a byte order mark before bytes that are not UTF-8, a byte that
    // Windows-1252 leaves undefined, bytes that are not UTF-8 after a record of UTF-8 text (a
    // file in two encodings), or a device that cannot be read.
    bool next(QStringList& fields);
    // The line the last record began on.
    qint64 line() const { return m_recordLine; }
    // How many bytes of the text are read.
    qint64 offset() const { return m_consumed + (m_at - m_buffer.constData()); }

  private:
    struct NeedMore {
    }; // the piece ends before the record does
    enum class Check { Fine, DecodeAgain };

    void start();
    bool fill();
    // Whether at is the end of the text; at the end of the piece before the end of the text,
    // the record is read again once the next piece is there.
    bool atEnd(const char* at) const { return at >= m_end && endOfText(); }
    bool endOfText() const;
    void detectSeparator();
    void record(QStringList& fields);
    Check checkEncoding(const char* from, const char* to, qint64 line);
    qint64 lineOf(const char* from, const char* at, qint64 line) const;
    void decode(QByteArrayView bytes, QString& field);
    const char* quotedField(QString& field);

    std::unique_ptr<QIODevice> m_owned; // for text held in memory
    QIODevice& m_device;
    qint64 m_longestRecord;
    QByteArray m_buffer;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    qint64 m_consumed = 0; // bytes dropped from the front of the buffer
    bool m_atEof = false;
    Encoding m_encoding = Encoding::Utf8;
    qint64 m_utf8Line = 0; // the first record with UTF-8 text beyond ASCII
    char m_separator = ',';
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
    QStringDecoder m_windows1252;
    QStringDecoder m_utf8{QStringDecoder::Utf8};
    QByteArray m_unquoted;
};

} // namespace csv
