#pragma once

#include <QByteArray>
#include <QStringEncoder>
#include <QStringList>
#include <QStringView>

namespace csv
{

// Whether every field is quoted, or only one that holds a comma, a quote or a line break.
enum class Quoting { Always, WhenNeeded };

// RFC 4180 records in UTF-8: fields separated by commas, a quote inside a quoted field doubled,
// each record ended by CRLF. It appends to a buffer the caller owns, so that a large export
// encodes in place.
class Encoder
{
  public:
    explicit Encoder(Quoting quoting) : m_quoting(quoting) {}

    void field(QByteArray& out, QStringView text)
    {
        if (!m_atRecordStart)
            out += ',';
        m_atRecordStart = false;
        if (m_quoting == Quoting::WhenNeeded && !needsQuotes(text)) {
            append(out, text);
            return;
        }
        out += '"';
        qsizetype from = 0;
        for (qsizetype quote = text.indexOf(u'"'); quote >= 0; quote = text.indexOf(u'"', from)) {
            append(out, text.sliced(from, quote + 1 - from));
            out += '"';
            from = quote + 1;
        }
        append(out, text.sliced(from));
        out += '"';
    }

    void endRecord(QByteArray& out)
    {
        out += "\r\n";
        m_atRecordStart = true;
    }

    static bool needsQuotes(QStringView text)
    {
        for (QChar c : text)
            if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
                return true;
        return false;
    }

  private:
    // Encodes straight into the buffer, sparing a temporary per field.
    void append(QByteArray& out, QStringView text)
    {
        const qsizetype used = out.size();
        out.resize(used + m_utf8.requiredSpace(text.size()));
        char* end = m_utf8.appendToBuffer(out.data() + used, text);
        out.resize(end - out.constData());
    }

    Quoting m_quoting;
    bool m_atRecordStart = true;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
};

// One whole record.
inline QByteArray record(const QStringList& fields, Quoting quoting)
{
    QByteArray out;
    Encoder encoder(quoting);
    for (const QString& field : fields)
        encoder.field(out, field);
    encoder.endRecord(out);
    return out;
}

} // namespace csv
