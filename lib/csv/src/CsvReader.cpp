#include "csv/CsvReader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace csv
{

namespace
{

constexpr std::array<char, 3> utf8Bom{'\xEF', '\xBB', '\xBF'};

bool startsWith(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), size_t(prefix.size())) == 0;
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

Reader::Reader(QByteArrayView text)
    : m_begin(text.data()), m_at(text.data()), m_end(text.data() + text.size()),
      m_windows1252(QStringDecoder("windows-1252"))
{
    checkEncoding();
    detectSeparator();
}

qint64 Reader::lineAt(const char* at) const
{
    qint64 line = 1;
    for (const char* c = m_begin; c < at; ++c)
        if (*c == '\n' || (*c == '\r' && (c + 1 == m_end || c[1] != '\n')))
            ++line;
    return line;
}

void Reader::checkEncoding()
{
    const QByteArrayView text(m_begin, m_end - m_begin);
    if (startsWith(text, "\xFF\xFE") || startsWith(text, "\xFE\xFF"))
        throw ReadError(1, QStringLiteral("the file is UTF-16 text; save it as UTF-8 (or as CSV from a spreadsheet)"));
    if (const void* nul = text.isEmpty() ? nullptr : std::memchr(m_begin, 0, size_t(text.size())))
        throw ReadError(lineAt(static_cast<const char*>(nul)), QStringLiteral("a NUL byte: this is not a text file"));
    const bool bom = startsWith(text, QByteArrayView(utf8Bom.data(), utf8Bom.size()));
    if (bom)
        m_at += utf8Bom.size();
    if (QByteArrayView(m_at, m_end - m_at).isValidUtf8()) {
        m_encoding = bom ? Encoding::Utf8WithBom : Encoding::Utf8;
        return;
    }
    if (bom) {
        // The line of the first byte that breaks UTF-8: this path is rare, so it may look twice.
        const char* lineStart = m_at;
        for (const char* c = m_at; c <= m_end; ++c) {
            if (c != m_end && *c != '\n')
                continue;
            if (!QByteArrayView(lineStart, c - lineStart).isValidUtf8())
                throw ReadError(lineAt(lineStart),
                                QStringLiteral("bytes that are not UTF-8, although the file starts with UTF-8's byte "
                                               "order mark"));
            lineStart = c + 1;
        }
    }
    // Windows-1252 leaves five bytes undefined: text holding one is in neither encoding.
    for (const char* c = m_at; c < m_end; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
            throw ReadError(lineAt(c), QStringLiteral("the byte 0x%1 is neither UTF-8 text nor Windows-1252 text; "
                                                      "save the file as UTF-8")
                                           .arg(QString::number(byte, 16).toUpper()));
    }
    if (!m_windows1252.isValid())
        throw ReadError(1, QStringLiteral("the file is Windows-1252 text, which this build of Qt cannot decode; "
                                          "save it as UTF-8"));
    m_encoding = Encoding::Windows1252;
}

void Reader::detectSeparator()
{
    std::array<qint64, 3> counts{}; // tab, semicolon, comma: the order in which they win a tie
    constexpr std::array<char, 3> candidates{'\t', ';', ','};
    bool quoted = false;
    for (const char* c = m_at; c < m_end; ++c) {
        if (*c == '"')
            quoted = !quoted;
        else if (!quoted && isLineEnd(*c))
            break;
        else if (!quoted)
            for (size_t i = 0; i < candidates.size(); ++i)
                counts[i] += *c == candidates[i];
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    m_separator = *most > 0 ? candidates[size_t(most - counts.begin())] : ',';
}

// Into the field's own buffer, which a caller that hands the strings back (swapping them) keeps
// from one record to the next: a file of a million records then costs no allocation a field.
void Reader::decode(QByteArrayView bytes, QString& field)
{
    QStringDecoder& decoder = m_encoding == Encoding::Windows1252 ? m_windows1252 : m_utf8;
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
    for (const char* c = from; c < m_end; ++c) {
        if (*c == '\n' || (*c == '\r' && (c + 1 == m_end || c[1] != '\n')))
            ++m_line;
        if (*c != '"')
            continue;
        if (c + 1 < m_end && c[1] == '"') {
            if (!doubled)
                m_unquoted.clear();
            doubled = true;
            m_unquoted.append(from, c + 1 - from);
            from = ++c + 1;
            continue;
        }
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

bool Reader::next(QStringList& fields)
{
    if (m_at >= m_end)
        return false;
    m_recordLine = m_line;
    qsizetype count = 0;
    for (;;) {
        if (count == fields.size())
            fields.append(QString());
        QString& field = fields[count++];
        const char* after;
        if (*m_at == '"') {
            after = quotedField(field);
            if (after < m_end && *after != m_separator && !isLineEnd(*after))
                throw ReadError(m_line, QStringLiteral("text after the closing quote of field %1; a quote inside a "
                                                       "quoted field is written twice")
                                            .arg(count));
        } else {
            after = m_at;
            while (after < m_end && *after != m_separator && !isLineEnd(*after))
                ++after;
            decode(QByteArrayView(m_at, after - m_at), field);
        }
        m_at = after;
        if (m_at < m_end && *m_at == m_separator) {
            ++m_at;
            if (m_at < m_end)
                continue;
            // A separator at the very end leaves one more, empty field.
            if (count == fields.size())
                fields.append(QString());
            fields[count++].clear();
        }
        break;
    }
    fields.resize(count);
    // A field is a text, however short; a null string would be stored as SQL's NULL.
    for (QString& field : fields)
        if (field.isNull())
            field = QLatin1String("");
    if (m_at < m_end) {
        m_at += (*m_at == '\r' && m_at + 1 < m_end && m_at[1] == '\n') ? 2 : 1;
        ++m_line;
    }
    return true;
}

} // namespace csv
