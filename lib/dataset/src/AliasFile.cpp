/*
 * Reads INI text into groups and entries that remember their line numbers, finds groups by name,
 * and builds new text with one group replaced. parse() keeps the raw lines beside the groups;
 * replaced() copies the raw lines and uses the groups' line numbers to tell which to leave out, so
 * the two must stay in step. Values go through parseValue() when read and escapeValue() when
 * written. A lookup tries find() first and nearMiss() only when that gives null, as findAlias()
 * does. Syntax errors and a repeated group end in fail(), with the place worded by where().
 */
#include "AliasFile.h"

#include "SqlErrors.h"

#include <QUrl>

#include <optional>

namespace dataset
{

namespace
{

// One backslash escape of a quoted value, from text[i] (the character after the backslash) on;
// i is left on its last character.
QString unescape(QStringView text, qsizetype& i)
{
    const QChar c = text[i];
    switch (c.unicode()) {
    case 'a':
        return QStringLiteral("\a");
    case 'b':
        return QStringLiteral("\b");
    case 'f':
        return QStringLiteral("\f");
    case 'n':
        return QStringLiteral("\n");
    case 'r':
        return QStringLiteral("\r");
    case 't':
        return QStringLiteral("\t");
    case 'v':
        return QStringLiteral("\v");
    // Up to four hex digits make one UTF-16 unit: for \x41, i is on the 'x', end stops two
    // characters later, the code is 65 and the result "A". Leaving i on the last digit lets the
    // loop in parseValue() step past it.
    case 'x': {
        qsizetype end = i + 1;
        while (end < text.size() && end < i + 5 && isxdigit(text[end].unicode()))
            ++end;
        const uint code = text.sliced(i + 1, end - i - 1).toUInt(nullptr, 16);
        i = end - 1;
        return QString(QChar(char16_t(code)));
    }
    default:
        // Up to three octal digits, the first being text[i] itself: \101 gives 65, "A". The limit
        // of three is what lets escapeValue() write a digit straight after an escape.
        if (c >= u'0' && c <= u'7') {
            qsizetype end = i;
            while (end < text.size() && end < i + 3 && text[end] >= u'0' && text[end] <= u'7')
                ++end;
            const uint code = text.sliced(i, end - i).toUInt(nullptr, 8);
            i = end - 1;
            return QString(QChar(char16_t(code)));
        }
        return QString(c); // \" \' \? \\ and any other character stand for themselves
    }
}

// The value of "key=value" as QSettings reads it: outside quotes a ';' starts a comment and the
// spaces around the value are not part of it; inside quotes everything is, and a backslash
// escapes. nullopt when a quote is left open.
std::optional<QString> parseValue(QStringView raw)
{
    QString value;
    QString spaces; // between two parts of the value, kept only if more follows
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (!quoted && c == u';')
            break;
        // Spaces are held back until another character follows, so "a  b  ; note" gives "a  b":
        // the inner two are added before the b, the last two are dropped. Leading ones are not
        // even held, as value is still empty.
        if (!quoted && c.isSpace()) {
            if (!value.isEmpty())
                spaces += c;
            continue;
        }
        value += spaces;
        spaces.clear();
        // A quote only switches the mode and is not part of the value, so quoted and bare parts
        // may be joined: a"b c"d reads as "ab cd".
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'\\' && i + 1 < raw.size())
            value += unescape(raw, ++i);
        else
            value += c;
    }
    if (quoted)
        return std::nullopt;
    if (value.startsWith(QLatin1String("@@"))) // QSettings' way of writing a leading '@'
        value.remove(0, 1);
    return value;
}

// A value written so that parseValue reads it back as it is.
QString escapeValue(const QString& value)
{
    // An empty value, or one with a space at either end, needs quotes because parseValue() trims
    // bare text.
    bool plain = !value.isEmpty() && !value.front().isSpace() && !value.back().isSpace() && !value.startsWith(u'@');
    for (QChar c : value)
        if (c == u';' || c == u'"' || c == u'\\' || c < u' ')
            plain = false;
    if (plain)
        return value;
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        // Control characters become exactly three octal digits, padded with zeros. A tab followed
        // by the digit 1 is written \0111, and unescape() stops after 011, so the 1 stays a
        // character of its own.
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c < u' ')
            out += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

// Names compared as a person reading them would: case and punctuation aside.
QString looseName(const QString& name)
{
    QString loose;
    for (QChar c : name.toCaseFolded())
        if (c.isLetterOrNumber())
            loose += c;
    return loose;
}

} // namespace

// Compares letters exactly, so callers fold the case first. Equal names count as one slip apart
// too.
bool oneSlipApart(const QString& a, const QString& b)
{
    const qsizetype la = a.size(), lb = b.size();
    if (la - lb > 1 || lb - la > 1)
        return false;
    if (la == lb) {
        qsizetype first = -1, count = 0;
        for (qsizetype i = 0; i < la; ++i) {
            if (a[i] != b[i]) {
                if (count++ == 0)
                    first = i;
            }
        }
        if (count <= 1)
            return true;
        // Two differences pass only as neighbours that changed places: "prot" and "port" differ at
        // 1 and 2, and each holds there the other's letter.
        return count == 2 && first + 1 < la && a[first] == b[first + 1] && a[first + 1] == b[first];
    }
    const QString& longer = la > lb ? a : b;
    const QString& shorter = la > lb ? b : a;
    // Skips the common start, then leaves one letter out of the longer name: "drver" and "driver"
    // part at 2, and "ver" equals "ver".
    qsizetype i = 0;
    while (i < shorter.size() && shorter[i] == longer[i])
        ++i;
    return QStringView(shorter).sliced(i) == QStringView(longer).sliced(i + 1);
}

AliasFile AliasFile::parse(const QByteArray& text, const QString& fileName)
{
    AliasFile file;
    file.m_fileName = fileName;
    file.m_lines = text.split('\n');
    // Text ending in a newline splits into one empty piece too many; replaced() gives each line
    // its newline back.
    if (!file.m_lines.isEmpty() && file.m_lines.back().isEmpty())
        file.m_lines.removeLast();
    for (qsizetype index = 0; index < file.m_lines.size(); ++index) {
        const int number = int(index + 1);
        QByteArray bytes = file.m_lines[index];
        // The byte order mark is taken off the copy only, since m_lines must keep the bytes as
        // they were.
        if (index == 0 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        // Trimming also removes the '\r' of a file with Windows line ends.
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            const QString after = close < 0 ? QString() : line.sliced(close + 1).trimmed();
            // Names and keys may be percent-encoded, as QSettings writes unusual characters, so
            // [my%20data] names "my data".
            const QString name = close < 0 ? QString() : QUrl::fromPercentEncoding(line.sliced(1, close - 1).toUtf8());
            if (close < 0 || name.trimmed().isEmpty() ||
                !(after.isEmpty() || after.startsWith(u';') || after.startsWith(u'#')))
                fail(file.where(number) + QStringLiteral(": \"%1\" is not a group header such as [name].").arg(line));
            file.m_groups.append({name.trimmed(), number, {}});
            continue;
        }
        // The first '=' divides the line, so a value may hold more of them; one at position 0
        // would leave the key empty and is refused.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            fail(file.where(number) +
                 QStringLiteral(": \"%1\" is neither a group [name], a line key=value nor a comment (starting with ; "
                                "or #).")
                     .arg(line));
        const QString key = QUrl::fromPercentEncoding(line.first(equals).trimmed().toUtf8());
        if (file.m_groups.isEmpty())
            fail(file.where(number) +
                 QStringLiteral(": the key \"%1\" stands before any group; put it under the [alias] it belongs to.")
                     .arg(key));
        const std::optional<QString> value = parseValue(QStringView(line).sliced(equals + 1));
        if (!value)
            fail(file.where(number) +
                 QStringLiteral(": the value of \"%1\" opens a quote that it never closes.").arg(key));
        file.m_groups.back().entries.append({key, *value, number});
    }
    return file;
}

QString AliasFile::where(int line) const
{
    return QStringLiteral("%1, line %2").arg(m_fileName).arg(line);
}

const AliasGroup* AliasFile::find(const QString& name) const
{
    const AliasGroup* found = nullptr;
    for (const AliasGroup& group : m_groups) {
        if (group.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The search goes on after a match so that a second group is noticed rather than silently
        // ignored. The pointer returned points into m_groups and lasts no longer than this object.
        if (found)
            fail(where(group.line) + QStringLiteral(": a second group [%1] (the first is [%2] on line %3); letter "
                                                    "case aside they are one alias: remove one of them.")
                                         .arg(group.name, found->name)
                                         .arg(found->line));
        found = &group;
    }
    return found;
}

const AliasGroup* AliasFile::nearMiss(const QString& name) const
{
    const QString loose = looseName(name);
    for (const AliasGroup& group : m_groups) {
        const QString other = looseName(group.name);
        // Names alike but for case and punctuation match at any length, such as "my-data" and
        // "my_data". A slip counts only from three characters on, because very short names are
        // nearly all one slip apart.
        if (other == loose || (loose.size() >= 3 && oneSlipApart(other, loose)))
            return &group;
    }
    return nullptr;
}

QByteArray AliasFile::replaced(const QString& name, const QList<QPair<QString, QString>>& entries) const
{
    // The lines of each group run from its header to the next header.
    QList<bool> dropped(m_lines.size(), false);
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        if (m_groups[g].name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype end = g + 1 < m_groups.size() ? m_groups[g + 1].line - 1 : m_lines.size();
        for (qsizetype i = m_groups[g].line - 1; i < end; ++i)
            dropped[i] = true;
    }
    QByteArray text;
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (!dropped[i])
            text += m_lines[i] + '\n';
    // Blank lines at the end are cut back and one is added before the new group, so that they do
    // not pile up with each rewrite.
    while (text.endsWith("\n\n"))
        text.chop(1);
    if (!text.isEmpty())
        text += '\n';
    // The name is written without percent-encoding; defineAlias() has already refused names
    // holding ']' or '%'.
    text += '[' + name.toUtf8() + "]\n";
    for (const auto& [key, value] : entries)
        text += key.toUtf8() + '=' + escapeValue(value).toUtf8() + '\n';
    return text;
}

} // namespace dataset
