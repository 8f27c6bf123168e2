/*
 * Parses a selection formula into conditions, and writes a row query out as formula text. Parser
 * walks the text with one cursor, m_pos; keyword() and take() move it only on a match, so
 * alternatives can be tried in turn, and a syntax error ends in fail(), which does not return.
 * parseSelectionFormula() then limits the number of conditions. selectionFormula() builds its text
 * from the tests first, then the repeated fields, then the key range.
 */
#include "reportengine/SelectionFormula.h"

#include "Fail.h"

#include <QHash>
#include <QStringList>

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
        // An "and" at the end of the text is rejected, because the next round calls condition(),
        // which finds no field name.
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
    QString fieldName()
    {
        if (!take('{'))
            fail(QStringLiteral("a field name in braces, such as {Field}"));
        // The name runs to the first closing brace and is kept as written, inner spaces included;
        // {} is refused.
        const qsizetype close = m_text.indexOf('}', m_pos);
        if (close < 0 || close == m_pos)
            fail(QStringLiteral("a field name and a closing brace"));
        const QString name = m_text.mid(m_pos, close - m_pos);
        m_pos = close + 1;
        return name;
    }

    Condition condition()
    {
        Condition c;
        skipSpace();
        // The two function forms are tried first. They cannot hide a field, since a field must
        // start with a brace. keyword() leaves the parenthesis unread, so take() still has to
        // consume it.
        if (keyword(QStringLiteral("duplicated"), '(')) {
            c.op = QStringLiteral("duplicated");
            skipSpace();
            if (!take('('))
                fail(QStringLiteral("an opening parenthesis"));
            do {
                skipSpace();
                c.fields << fieldName();
                skipSpace();
            } while (take(','));
            if (!take(')'))
                fail(QStringLiteral("a comma or a closing parenthesis"));
            return c;
        }
        if (keyword(QStringLiteral("keys"), '(')) {
            c.op = QStringLiteral("keys");
            skipSpace();
            if (!take('('))
                fail(QStringLiteral("an opening parenthesis"));
            c.firstKey = integer();
            skipSpace();
            if (!take(','))
                fail(QStringLiteral("a comma"));
            c.lastKey = integer();
            skipSpace();
            if (!take(')'))
                fail(QStringLiteral("a closing parenthesis"));
            return c;
        }
        c.field = fieldName();
        skipSpace();
        // Passing the quote as the follower lets contains'12' parse without a space.
        for (const QString& word : {QStringLiteral("contains"), QStringLiteral("startswith")}) {
            if (keyword(word, '\'') || keyword(word, '"')) {
                c.op = word;
                break;
            }
        }
        // Longer operators come before their own prefixes: if "<" were tried first, "<= 'A'" would
        // leave "= 'A'" for literal(), which would refuse it.
        for (const char* op : {"<=", ">=", "<>", "=", "<", ">"}) {
            if (!c.op.isEmpty())
                break;
            if (QStringView(m_text).mid(m_pos).startsWith(QLatin1String(op))) {
                c.op = QLatin1String(op);
                m_pos += c.op.size();
                break;
            }
        }
        if (c.op.isEmpty())
            fail(QStringLiteral("one of = <> < <= > >= contains startswith"));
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
                // A doubled quote stands for one quote, so 'It''s' gives It's. The other kind of
                // quote needs no doubling: "It's" gives the same text.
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

    qint64 integer()
    {
        skipSpace();
        qsizetype end = m_pos;
        if (end < m_text.size() && m_text[end] == '-')
            ++end;
        while (end < m_text.size() && m_text[end].isDigit())
            ++end;
        bool ok = false;
        // The conversion fails for no digits, a lone minus or a number beyond 64 bits. m_pos has
        // not moved yet, so the message points at the start of the number.
        const qint64 value = QStringView(m_text).mid(m_pos, end - m_pos).toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("a whole number such as 12"));
        m_pos = end;
        return value;
    }

    // The word, ended by a space, the end, or the character that may follow it at once.
    bool keyword(const QString& word, QChar next = '{')
    {
        if (QStringView(m_text).mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = m_pos + word.size();
        // Without this test "and" would match the start of "android". By default a brace may
        // follow directly, so and{Field} is accepted.
        if (after < m_text.size() && !m_text[after].isSpace() && m_text[after] != next)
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
        // The qualified name is needed because this member hides the namespace's fail(). The three
        // texts go into one arg() call, so a "%2" inside the formula is not replaced. The position
        // is counted from 1.
        reportengine::fail(QStringLiteral("The selection formula \"%1\" is not supported: at character %2 it needs %3. "
                                          "A formula is empty (every row) or comparisons {Field} = 'text' "
                                          "(also <>, <, <=, >, >=, contains, startswith), duplicated({Field}, "
                                          "...) and keys(first, last), joined by \"and\".")
                               .arg(m_text, QString::number(m_pos + 1), expected));
    }

    // A reference, not a copy: the string passed in must outlive the parser.
    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

QList<Condition> parseSelectionFormula(const QString& formula)
{
    QList<Condition> conditions = Parser(formula).parse();
    // duplicated(...) counts as one comparison, however many fields it lists.
    if (conditions.size() > kMostComparisons)
        fail(QStringLiteral("The selection formula joins %1 comparisons with \"and\"; it may join at most %2.")
                 .arg(conditions.size())
                 .arg(kMostComparisons));
    return conditions;
}

QString selectionFormula(const dataset::RowQuery& query)
{
    using Kind = dataset::FieldTest::Kind;
    // Doubles each single quote, the form literal() reads back: It's becomes 'It''s'.
    const auto text = [](QString value) { return '\'' + value.replace('\'', QStringLiteral("''")) + '\''; };
    QStringList terms;
    for (const dataset::FieldTest& test : query.tests) {
        static const QHash<Kind, QString> ops{{Kind::Equals, "="},          {Kind::NotEquals, "<>"},
                                              {Kind::Below, "<"},           {Kind::AtMost, "<="},
                                              {Kind::Above, ">"},           {Kind::AtLeast, ">="},
                                              {Kind::Contains, "contains"}, {Kind::StartsWith, "startswith"}};
        // A test of field Type for equality with EAN-13 becomes {Type} = 'EAN-13'.
        terms << '{' + test.field + "} " + ops.value(test.kind) + ' ' + text(test.text);
    }
    if (!query.repeatedFields.isEmpty()) {
        QStringList fields;
        for (const QString& field : query.repeatedFields)
            fields << '{' + field + '}';
        terms << "duplicated(" + fields.join(", ") + ')';
    }
    if (query.keys)
        terms << QStringLiteral("keys(%1, %2)").arg(query.keys->first).arg(query.keys->last);
    // A query with no tests, repeated fields or keys gives an empty text, which the parser reads
    // as no conditions.
    return terms.join(" and ");
}

} // namespace reportengine
