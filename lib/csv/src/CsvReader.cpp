/*
 * Turns a byte stream into CSV records by parsing a sliding buffer and starting a record over when
 * its bytes run out. Construction checks the byte order mark and picks the separator; next() then
 * parses one record, checks the encoding of its bytes, and parses it again if that check changes
 * the encoding. m_at and m_end point into m_buffer, and a pointer kept from before fill() is stale
 * after it. The parsing methods therefore do not call fill(): they throw NeedMore through atEnd(),
 * and next() rewinds, fills and retries.
 */
#include "csv/CsvReader.h"

#include <QBuffer>

#include <algorithm>
#include <array>
#include <cstring>

namespace csv
{

namespace
{

constexpr qint64 pieceSize = 1 << 20;
constexpr std::array<char, 3> utf8Bom{'\xEF', '\xBB', '\xBF'};

bool startsWith(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), size_t(prefix.size())) == 0;
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isBeyondAscii(QByteArrayView bytes)
{
    // Without the cast, a byte such as 0xE9 is negative where char is signed and would pass for
    // ASCII.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::unique_ptr<QIODevice> openedBuffer(QByteArrayView text)
{
    auto buffer = std::make_unique<QBuffer>();
    // A copy, so the viewed bytes need not outlive the constructor call.
    buffer->setData(text.toByteArray());
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

QString mebibytes(qint64 bytes)
{
    return bytes % (1 << 20) == 0 ? QStringLiteral("%1 MiB").arg(bytes >> 20) : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

Reader::Reader(QIODevice& device, qint64 longestRecord)
    : m_device(device), m_longestRecord(longestRecord), m_windows1252(QStringDecoder("windows-1252"))
{
    start();
}

// m_owned is declared before m_device, so the buffer exists when the reference is bound to it. The
// limit is the text's own size, which the bytes held cannot exceed, so text in memory is not
// refused for a long record.
Reader::Reader(QByteArrayView text)
    : m_owned(openedBuffer(text)), m_device(*m_owned), m_longestRecord(std::max<qint64>(text.size(), 1)),
      m_windows1252(QStringDecoder("windows-1252"))
{
    start();
}

Reader::~Reader() = default;

void Reader::start()
{
    m_at = m_end = m_buffer.constData();
    // A pipe may deliver a byte at a time, so this reads on until the longest mark, three bytes,
    // can be compared or the text ends.
    while (m_end - m_at < 3 && fill()) {
    }
    const QByteArrayView text(m_at, m_end - m_at);
    if (startsWith(text, "\xFF\xFE") || startsWith(text, "\xFE\xFF"))
        throw ReadError(1, QStringLiteral("the file is UTF-16 text; save it as UTF-8 (or as CSV from a spreadsheet)"));
    if (startsWith(text, QByteArrayView(utf8Bom.data(), utf8Bom.size()))) {
        m_at += utf8Bom.size();
        m_encoding = Encoding::Utf8WithBom;
    }
    // Tested even if the file proves to be UTF-8, so that a missing decoder stops the reader
    // before the first record and not halfway through.
    if (!m_windows1252.isValid())
        throw ReadError(1, QStringLiteral("this build of Qt cannot decode Windows-1252, which the file may be in; "
                                          "save it as UTF-8"));
    detectSeparator();
}

// Appends the next piece of the device to what is left from m_at on, dropping what lies before.
// False at the end of the device.
bool Reader::fill()
{
    if (m_atEof)
        return false;
    const qsizetype dropped = m_at - m_buffer.constData();
    const qsizetype kept = m_end - m_at;
    // Keeps offset() the same across the move: with m_at 1000 bytes into the buffer, m_consumed
    // grows by 1000 and m_at goes back to the front.
    m_consumed += dropped;
    if (dropped)
        std::memmove(m_buffer.data(), m_at, size_t(kept));
    m_buffer.resize(kept + pieceSize);
    qint64 got = m_device.read(m_buffer.data() + kept, pieceSize);
    if (got < 0)
        throw ReadError(m_line, QStringLiteral("the file cannot be read: %1").arg(m_device.errorString()));
    m_buffer.resize(kept + got);
    m_at = m_buffer.constData();
    m_end = m_at + kept + got;
    // Only a read of zero bytes is the end; a short read just adds less than a piece.
    m_atEof = got == 0;
    return !m_atEof;
}

bool Reader::endOfText() const
{
    if (!m_atEof)
        throw NeedMore{};
    return true;
}

void Reader::detectSeparator()
{
    for (;;) {
        // Counted afresh from m_at in each round, because fill() moves the text. A doubled quote
        // flips quoted twice and so leaves it as it was.
        std::array<qint64, 3> counts{}; // tab, semicolon, comma: the order in which they win a tie
        constexpr std::array<char, 3> candidates{'\t', ';', ','};
        bool quoted = false, ended = false;
        for (const char* c = m_at; c < m_end && !ended; ++c) {
            if (*c == '"')
                quoted = !quoted;
            else if (!quoted && isLineEnd(*c))
                ended = true;
            else if (!quoted)
                for (size_t i = 0; i < candidates.size(); ++i)
                    counts[i] += *c == candidates[i];
        }
        // A first line longer than a record may be is read no further: it fails as a record.
        if (ended || m_end - m_at > m_longestRecord || !fill()) {
            // max_element gives the first of equal counts: a first line a;b,c counts 0, 1, 1 and
            // yields the semicolon. A line with none of the three yields a comma.
            const auto most = std::max_element(counts.begin(), counts.end());
            m_separator = *most > 0 ? candidates[size_t(most - counts.begin())] : ',';
            return;
        }
    }
}

// Counts the line ends before at, a CRLF once, at its LF. The test against m_end keeps the look at
// the next byte inside the buffer.
qint64 Reader::lineOf(const char* from, const char* at, qint64 line) const
{
    for (const char* c = from; c < at; ++c)
        if (*c == '\n' || (*c == '\r' && (c + 1 == m_end || c[1] != '\n')))
            ++line;
    return line;
}

// The record's bytes, once it is read: a NUL byte is no text, and the first bytes that are not
// UTF-8 turn the reader to Windows-1252, unless the file has said it is UTF-8.
Reader::Check Reader::checkEncoding(const char* from, const char* to, qint64 line)
{
    const QByteArrayView bytes(from, to - from);
    if (const void* nul = bytes.isEmpty() ? nullptr : std::memchr(from, 0, size_t(bytes.size())))
        throw ReadError(lineOf(from, static_cast<const char*>(nul), line),
                        QStringLiteral("a NUL byte: this is not a text file"));
    bool turned = false;
    if (m_encoding != Encoding::Windows1252) {
        if (bytes.isValidUtf8()) {
            // A pure ASCII record reads alike in both encodings, so it leaves the choice open; the
            // first one beyond ASCII commits the file to UTF-8.
            if (!m_utf8Line && isBeyondAscii(bytes))
                m_utf8Line = line;
            return Check::Fine;
        }
        // Looks for the piece to blame. Cutting at LF cannot split a UTF-8 character, and going as
        // far as c == to also tests a last piece that has no LF.
        const char* lineStart = from;
        for (const char* c = from; c <= to; ++c) {
            if (c != to && *c != '\n')
                continue;
            if (!QByteArrayView(lineStart, c - lineStart).isValidUtf8())
                break;
            lineStart = c + 1;
        }
        const qint64 badLine = lineOf(from, lineStart, line);
        if (m_encoding == Encoding::Utf8WithBom)
            throw ReadError(badLine, QStringLiteral("bytes that are not UTF-8, although the file starts with UTF-8's "
                                                    "byte order mark"));
        if (m_utf8Line)
            throw ReadError(badLine, QStringLiteral("bytes that are not UTF-8, after UTF-8 text on line %1: the file "
                                                    "is in two encodings; save it as UTF-8")
                                         .arg(m_utf8Line));
        // Stays so for the rest of the text. After ASCII records, a byte 0xE9 followed by a comma
        // is not UTF-8; it lands here, and the second parse decodes it as é.
        m_encoding = Encoding::Windows1252;
        turned = true;
    }
    // Windows-1252 leaves five bytes undefined: text holding one is in neither encoding.
    for (const char* c = from; c < to; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
            throw ReadError(lineOf(from, c, line), QStringLiteral("the byte 0x%1 is neither UTF-8 text nor "
                                                                  "Windows-1252 text; save the file as UTF-8")
                                                       .arg(QString::number(byte, 16).toUpper()));
    }
    return turned ? Check::DecodeAgain : Check::Fine;
}

// Into the field's own buffer, which a caller that hands the strings back (swapping them) keeps
// from one record to the next: a file of a million records then costs no allocation a field.
void Reader::decode(QByteArrayView bytes, QString& field)
{
    QStringDecoder& decoder = m_encoding == Encoding::Windows1252 ? m_windows1252 : m_utf8;
    // requiredSpace is an upper bound, cut back below to what was written: the two UTF-8 bytes of
    // é become one QChar.
    field.resize(decoder.requiredSpace(bytes.size()));
    QChar* end = decoder.appendToBuffer(field.data(), bytes);
    field.truncate(end - field.constData());
}

// From the opening quote to the character after the closing one; a doubled quote is one quote.
const char* Reader::quotedField(QString& field)
{
    const qint64 startLine = m_line;
    const char* from = m_at + 1;
    bool doubled = false;
    for (const char* c = from; !atEnd(c); ++c) {
        // Line breaks inside the quotes advance m_line too; next() restores it if the record has
        // to be read again.
        if (*c == '\n' || (*c == '\r' && (atEnd(c + 1) || c[1] != '\n')))
            ++m_line;
        if (*c != '"')
            continue;
        // A quote closes the field or is half of a pair, which only the next byte tells, so a
        // quote at the end of a piece waits for more.
        if (!atEnd(c + 1) && c[1] == '"') {
            if (!doubled)
                m_unquoted.clear();
            doubled = true;
            // Takes the text with the first quote of the pair and skips the second: for "a""b"
            // this appends a" and the closing quote later appends b, giving a"b.
            m_unquoted.append(from, c + 1 - from);
            from = ++c + 1;
            continue;
        }
        // With no pair inside, the field is decoded straight from the buffer, without the copy.
        if (!doubled) {
            decode(QByteArrayView(from, c - from), field);
            return c + 1;
        }
        m_unquoted.append(from, c - from);
        decode(m_unquoted, field);
        return c + 1;
    }
    throw ReadError(startLine, QStringLiteral("a quoted field that never ends: its closing quote is missing"));
}

void Reader::record(QStringList& fields)
{
    qsizetype count = 0;
    for (;;) {
        if (count == fields.size())
            fields.append(QString());
        QString& field = fields[count++];
        const char* after;
        // Needs a byte at m_at: next() makes sure of the first one, and the atEnd() test after a
        // separator of those that follow.
        if (*m_at == '"') {
            after = quotedField(field);
            if (!atEnd(after) && *after != m_separator && !isLineEnd(*after))
                throw ReadError(m_line, QStringLiteral("text after the closing quote of field %1; a quote inside a "
                                                       "quoted field is written twice")
                                            .arg(count));
        } else {
            after = m_at;
            while (!atEnd(after) && *after != m_separator && !isLineEnd(*after))
                ++after;
            decode(QByteArrayView(m_at, after - m_at), field);
        }
        m_at = after;
        if (!atEnd(m_at) && *m_at == m_separator) {
            ++m_at;
            if (!atEnd(m_at))
                continue;
            // A separator at the very end leaves one more, empty field.
            if (count == fields.size())
                fields.append(QString());
            fields[count++].clear();
        }
        break;
    }
    // Drops strings left over from a longer record before this one.
    fields.resize(count);
    if (!atEnd(m_at)) {
        // A CR at the end of a piece throws NeedMore here; taken alone, the LF that follows would
        // be read as an empty record.
        m_at += (*m_at == '\r' && !atEnd(m_at + 1) && m_at[1] == '\n') ? 2 : 1;
        ++m_line;
    }
}

bool Reader::next(QStringList& fields)
{
    for (;;) {
        // Text that ends with a line end stops here, without an extra empty record.
        if (m_at == m_end && !fill())
            return false;
        const char* start = m_at;
        const qint64 startLine = m_line;
        try {
            record(fields);
        } catch (const NeedMore&) {
            // Rewinding comes before fill(), which discards what lies before m_at and makes start
            // stale.
            m_at = start;
            m_line = startLine;
            // Checked before more is read, so the buffer holds at most the limit and one piece.
            if (m_end - m_at > m_longestRecord)
                throw ReadError(startLine, QStringLiteral("a record of more than %1: "
                                                          "a quote that opens a field and never closes, or no text")
                                               .arg(mebibytes(m_longestRecord)));
            // The result is not needed: at the end of the device m_atEof is now set, so the retry
            // takes m_end as the end of the text and finishes instead of throwing NeedMore.
            fill();
            continue;
        }
        // start is still valid, as nothing has filled the buffer since, and the same bytes already
        // made a whole record, so this parse cannot run short.
        if (checkEncoding(start, m_at, startLine) == Check::DecodeAgain) {
            m_at = start;
            m_line = startLine;
            record(fields);
        }
        // A field is a text, however short; a null string would be stored as SQL's NULL.
        for (QString& field : fields)
            if (field.isNull())
                field = QLatin1String("");
        m_recordLine = startLine;
        return true;
    }
}

} // namespace csv
