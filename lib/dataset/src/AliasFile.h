// The alias registry's INI text, read with the line of every group and key, so that a mistake
// is named where it stands, and written back with one group replaced and every other line,
// comments included, as it was.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace dataset
{

struct AliasEntry {
    QString key; // as written
    QString value;
    int line = 0;
};

struct AliasGroup {
    QString name; // as written
    int line = 0;
    QList<AliasEntry> entries;
};

class AliasFile
{
  public:
    // Groups "[name]", lines "key=value" (a value may be quoted, with backslash escapes, as
    // QSettings writes it), comments from ';' or '#' at the start of a line and from ';' after a
    // value. Throws DatabaseError naming the file and line of anything else.
    static AliasFile parse(const QByteArray& text, const QString& fileName);

    const QString& fileName() const { return m_fileName; }
    // "FILE, line N", for messages.
    QString where(int line) const;

    // The group of that name, whatever the case of its letters (as INI files have it), or null.
    // Throws DatabaseError when two groups have the name.
    const AliasGroup* find(const QString& name) const;
    // A group whose name looks like a slip of the keyboard for name (a letter more, less, changed
    // or swapped, or other punctuation), when none has the name itself.
    const AliasGroup* nearMiss(const QString& name) const;

    // The text with every group of that name left out, and the group with these entries added
    // at the end.
    QByteArray replaced(const QString& name, const QList<QPair<QString, QString>>& entries) const;

  private:
    QString m_fileName;
    QList<QByteArray> m_lines;
    QList<AliasGroup> m_groups;
};

// Whether two names differ by at most one letter added, removed, changed, or two swapped.
bool oneSlipApart(const QString& a, const QString& b);

} // namespace dataset
