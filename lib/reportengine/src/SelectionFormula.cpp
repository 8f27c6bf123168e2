#include "reportengine/SelectionFormula.h"

#include "Fail.h"

namespace reportengine
{
namespace
{

class Parser
{
  public:
    explicit Parser(const QString& text) : m_text(text) {}

    QList<Condition> parse()
    {
        QList<Condition> conditions;
        skipSpace();
        if (atEnd())
            return conditions;
        for (;;) {
            conditions.append(condition());
            skipSpace();
            if (atEnd())
                return conditions;
            if (!keyword(QStringLiteral("and")))
                fail(QStringLiteral("\"and\" or the end"));
        }
    }

  private:
    Condition condition()
    {
        Condition c;
        skipSpace();
        if (!take('{'))
            fail(QStringLiteral("a field name in braces, such as {Field}"));
        const qsizetype close = m_text.indexOf('}', m_pos);
        if (close < 0 || close == m_pos)
            fail(QStringLiteral("a field name and a closing brace"));
        c.field = m_text.mid(m_pos, close - m_pos);
        m_pos = close + 1;
        skipSpace();
        for (const char* op : {"<=", ">=", "<>", "=", "<", ">"}) {
            if (QStringView(m_text).mid(m_pos).startsWith(QLatin1String(op))) {
                c.op = QLatin1String(op);
                m_pos += c.op.size();
                break;
            }
        }
        if (c.op.isEmpty())
            fail(QStringLiteral("one of = <> < <= > >="));
        skipSpace();
        c.value = literal();
        return c;
    }

    QString literal()
    {
        if (atEnd() || (m_text[m_pos] != '\'' && m_text[m_pos] != '"'))
            fail(QStringLiteral("a quoted text such as 'EAN-13'"));
        const QChar quote = m_text[m_pos++];
        QString value;
        while (!atEnd()) {
            const QChar c = m_text[m_pos++];
            if (c != quote) {
                value += c;
            } else if (!atEnd() && m_text[m_pos] == quote) {
                value += quote;
                ++m_pos;
            } else {
                return value;
            }
        }
        fail(QStringLiteral("the closing quote"));
    }

    bool keyword(const QString& word)
    {
        if (QStringView(m_text).mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = m_pos + word.size();
        if (after < m_text.size() && !m_text[after].isSpace() && m_text[after] != '{')
            return false;
        m_pos = after;
        return true;
    }

    bool take(QChar c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    void skipSpace()
    {
        while (!atEnd() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

    [[noreturn]] void fail(const QString& expected) const
    {
        reportengine::fail(QStringLiteral("The selection formula \"%1\" is not supported: at character %2 it needs %3. "
                                          "A formula is empty (every row) or comparisons {Field} = 'text' "
                                          "(also <>, <, <=, >, >=) joined by \"and\".")
                               .arg(m_text, QString::number(m_pos + 1), expected));
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

QList<Condition> parseSelectionFormula(const QString& formula)
{
    QList<Condition> conditions = Parser(formula).parse();
    if (conditions.size() > kMostComparisons)
        fail(QStringLiteral("The selection formula joins %1 comparisons with \"and\"; it may join at most %2.")
                 .arg(conditions.size())
                 .arg(kMostComparisons));
    return conditions;
}

} // namespace reportengine
