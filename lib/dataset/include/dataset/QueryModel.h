#pragma once

#include "dataset/QueryReader.h"
#include "dataset/RowQuery.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QMap>
#include <QSet>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace dataset
{

class QueryThread;

// The rows that a query matches, for a view: pages of them are read on a thread of their own,
// each from the nearest row whose mark is known (a page next to it, or a mark of the survey),
// so a view over millions of matches reads only what it shows and never waits for the table.
// A new query calls off what the last one still reads. The matches are counted in the
// background: until then the count is a guess. One row at a time is edited, as in the table
// cursor: its changes show at once and are stored together by post(), or dropped by cancel().
class QueryModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    // Throws DatabaseError when the table cannot be opened.
    QueryModel(const QString& alias, const QString& tableFileName, QObject* parent = nullptr);
    ~QueryModel() override;

    void setQuery(const RowQuery& query);
    const RowQuery& query() const { return m_query; }
    // Reads every row again (another program wrote, say), keeping the query.
    void refresh();
    // Reads everything again when another connection wrote since the last look; for a timer.
    void refreshIfChanged();
    // Searches that contain a text in this field show the rows that start with it first, through
    // its index, while the rest are looked for.
    void setPrefixField(const QString& field) { m_prefixField = field; }
    // A read-only column after the table's fields, its values worked out for the rows of each
    // page as the page is read, on the reading thread (a look-up in another table, say): only
    // the rows shown cost anything. An empty heading takes it away. Applies from the next query.
    using PageColumn = std::function<QVector<QVariant>(QueryReader& reader, const QVector<QueryRow>& rows)>;
    void setPageColumn(const QString& heading, PageColumn values);
    QString pageColumnHeading() const { return m_pageHeading; }

    QStringList fields() const { return m_reader->target().fields; }
    QString tableName() const { return m_reader->tableName(); }
    QueryReader& reader() const { return *m_reader; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The field's distinct values (distinctValues of the reader), read on a thread of their
    // own; done runs on this model's thread, unless the model is gone.
    void readDistinctValues(const QString& field, int limit, std::function<void(const QStringList&)> done);

    // The rows shown are those that start with the searched text, until the first page of all
    // that contain it arrives.
    bool provisional() const { return m_cache.contains(-1); }

    // The number of matches: exact once countKnown(), a guess before.
    qint64 matches() const { return m_matches; }
    bool countKnown() const { return m_countKnown; }
    // The rows at positions first to first + count - 1, read now. Throws DatabaseError.
    QVector<QueryRow> rowsAt(int first, int count) const;
    // Deletes the rows of those keys in one transaction and reads the matches again; returns
    // how many it deleted. Throws DatabaseError.
    int removeKeys(const QVector<QVariant>& keys);
    // Deletes every row the query matches, in one transaction; returns how many.
    qint64 removeMatches();

    // The row being edited, or -1.
    int editedRow() const { return m_edit ? m_edit->position : -1; }
    // Stores the edited row's changes; false, with editFailed, when the table refuses them.
    bool post();
    void cancel();

    static constexpr int pageRows = 128;
    static constexpr int surveyStep = 4096;

  signals:
    void matchesChanged();
    // A page of rows arrived; the first of a query tells how long the user waited.
    void pageRead(int firstRow, int rows);
    void readFailed(const QString& message);
    void editFailed(const QString& message);
    void reconnected(const QString& note);

  private:
    struct EditedRow {
        int position = -1;
        QVariant key;
        QMap<int, QVariant> values; // by column
    };
    void requestPage(int page) const;
    void pageArrived(int generation, int page, const QVector<QueryRow>& rows, bool provisional);
    void surveyArrived(int generation, const QuerySurvey& survey);
    void estimateArrived(int generation, qint64 estimate);
    void failed(int generation, const QString& message);
    void startCounting();
    void setRowCount(qint64 rows);
    void restart(bool keepPlaces = false);
    void trimCache(int keepPage) const;

    QString m_alias;
    QString m_tableFileName;
    std::unique_ptr<QueryReader> m_reader; // this thread's: edits, deletions, selections
    std::unique_ptr<QueryThread> m_pages;
    std::unique_ptr<QueryThread> m_counter;
    std::unique_ptr<QueryThread> m_side; // what no query waits for
    RowQuery m_query;
    QString m_prefixField;
    QString m_pageHeading;
    PageColumn m_pageColumn;
    int m_generation = 0;
    mutable QHash<int, QVector<QueryRow>> m_cache; // pages by number
    mutable QSet<int> m_requested;
    int m_rows = 0; // what the views know of
    qint64 m_matches = 0;
    bool m_countKnown = false;
    bool m_counting = false;
    bool m_firstPageIn = false;
    bool m_placesStale = false;   // the count and the marks are from before a refresh
    std::vector<RowMark> m_marks; // of positions 0, surveyStep, ...
    std::optional<EditedRow> m_edit;
    QVariant m_version;
};

} // namespace dataset
