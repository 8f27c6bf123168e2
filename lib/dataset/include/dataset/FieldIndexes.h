#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace dataset
{

class QueryReader;

// The indexes over single fields that searching, filtering and sorting by them need: each
// holds a field and the key, so that a prefix, a range or a page of a sorted view is one range
// of it. They are made only when asked: a big table's index takes time and disk space.
class FieldIndexes
{
  public:
    struct Index {
        QString field;
        QString name;
        QString createSql;     // the statement that makes it, for a table's owner to run
        qint64 estimatedBytes; // about how big it will be
    };
    struct Built {
        Index index;
        double seconds = 0;
        qint64 bytes = -1; // -1: the engine cannot tell
    };

    // Uses the reader's connection. Throws DatabaseError.
    explicit FieldIndexes(QueryReader& reader);

    // Those of the fields' indexes that the table lacks.
    QList<Index> missing(const QStringList& fields);
    // Why this user cannot create indexes on the table (another owner's, read-only), or empty.
    QString whyNotCreatable();
    // Makes the index. Throws DatabaseError saying what failed (with the statement to ask for).
    Built create(const Index& index);

    static QString indexName(const QString& table, const QString& field);

  private:
    bool exists(const QString& name);
    qint64 rowsGuess();
    qint64 averageBytes(const QString& field);
    qint64 sizeOf(const QString& name);

    QueryReader& m_reader;
};

} // namespace dataset
