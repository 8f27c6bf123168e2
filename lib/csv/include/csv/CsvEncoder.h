#pragma once

#include <QByteArray>
#include <QStringEncoder>
#include <QStringList>
#include <QStringView>

namespace csv
{

// Whether every field is quoted, or only one that holds a comma, a quote or a line break.
enum class Quoting { Always, WhenNeeded };

// Whether a field that a spreadsheet would take for a formula or a link (one that starts with
// = + - @, a tab or a carriage return) is written as it is, or after an apostrophe, the
// standard mark that makes a spreadsheet show the rest as text. Data for programs is kept
// exact; data for people to open in a spreadsheet is made safe.
enum class Formulas { Keep, Neutralise };

// RFC 4180 records in UTF-8: fields separated by commas, a quote inside a quoted field doubled,
// each record ended by CRLF. It appends to a buffer the caller owns, so that a large export
// encodes in place.
class Encoder
{
  public:
    explicit Encoder(Quoting quoting, Formulas formulas = Formulas::Keep) : m_quoting(quoting), m_formulas(formulas) {}

    void field(QByteArray& out, QStringView text) { field(out, text, m_formulas); }

    // A field that is a number as written (a negative one starts with a minus) and stays one.
    void number(QByteArray& out, QStringView text) { field(out, text, Formulas::Keep); }

  private:
    void field(QByteArray& out, QStringView text, Formulas formulas)
    {
        if (!m_atRecordStart)
            out += ',';
        m_atRecordStart = false;
        const bool mark = formulas == Formulas::Neutralise && startsLikeAFormula(text);
        if (m_quoting == Quoting::WhenNeeded && !needsQuotes(text)) {
            if (mark)
                out += '\'';
            append(out, text);
            return;
        }
        out += '"';
        if (mark)
            out += '\'';
        qsizetype from = 0;
        for (qsizetype quote = text.indexOf(u'"'); quote >= 0; quote = text.indexOf(u'"', from)) {
            append(out, text.sliced(from, quote + 1 - from));
            out += '"';
            from = quote + 1;
        }
        append(out, text.sliced(from));
        out += '"';
    }

  public:
    void endRecord(QByteArray& out)
    {
        out += "\r\n";
        m_atRecordStart = true;
    }

    static bool startsLikeAFormula(QStringView text)
    {
        if (text.isEmpty())
            return false;
        const QChar first = text.front();
        return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r';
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
    Formulas m_formulas;
    bool m_atRecordStart = true;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
};

// One whole record.
inline QByteArray record(const QStringList& fields, Quoting quoting, Formulas formulas = Formulas::Keep)
{
    QByteArray out;
    Encoder encoder(quoting, formulas);
    for (const QString& field : fields)
        encoder.field(out, field);
    encoder.endRecord(out);
    return out;
}

} // namespace csv
