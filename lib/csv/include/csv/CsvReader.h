#pragma once

#include "errors/Error.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringList>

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

// Reads RFC 4180 records from the whole text of a file, which must outlive the reader. The
// encoding is UTF-8, with or without a byte order mark, when every byte says so, and Windows-1252
// otherwise; the separator is a comma, a semicolon or a tab, whichever the first line holds most
// of outside quotes (a tab before a semicolon before a comma where they tie: a decimal comma is
// likelier than a stray semicolon). Lines end with CRLF, LF or CR; a line with nothing on it is
// a record of one empty field, as RFC 4180 has it (a one-column file may hold empty values); a
// quote inside an unquoted field is taken as it stands, as spreadsheets do.
class Reader
{
  public:
    // Throws ReadError for text that no guess would read right: UTF-16, a NUL byte, a byte order
    // mark before bytes that are not UTF-8, a byte that Windows-1252 leaves undefined.
    explicit Reader(QByteArrayView text);

    Encoding encoding() const { return m_encoding; }
    char separator() const { return m_separator; }

    // The next record's fields; false at the end of the text. The strings are decoded into the
    // ones fields holds, reusing their buffers where nothing else shares them; an empty field is
    // an empty string, never a null one. Throws ReadError
    // for a quoted field that never ends or that a character follows after its closing quote.
    bool next(QStringList& fields);
    // The line the last record began on.
    qint64 line() const { return m_recordLine; }
    // How many bytes of the text are read.
    qint64 offset() const { return m_at - m_begin; }

  private:
    void checkEncoding();
    void detectSeparator();
    qint64 lineAt(const char* at) const;
    void decode(QByteArrayView bytes, QString& field);
    const char* quotedField(QString& field);

    const char* m_begin;
    const char* m_at;
    const char* m_end;
    Encoding m_encoding = Encoding::Utf8;
    char m_separator = ',';
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
    QStringDecoder m_windows1252;
    QStringDecoder m_utf8{QStringDecoder::Utf8};
    QByteArray m_unquoted;
};

} // namespace csv
