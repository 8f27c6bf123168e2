/*
 * Shows the rows a RowQuery matches as a Qt table model without holding them all: data() answers
 * from a cache of pages and, on a miss, posts a read. Page reads, counts and value lists are jobs
 * for three QueryThread objects; results for the current query return through invokeMethod to
 * handlers that drop those of an older m_generation. The row count begins as a guess and is
 * corrected as pages, the estimate and the survey arrive, and the survey's marks shorten later
 * reads. Edits gather in m_edit, one row at a time, until post() writes them through m_reader.
 */
#include "dataset/QueryModel.h"

#include "QueryThread.h"

#include <QPointer>

#include <algorithm>
#include <climits>
#include <exception>

namespace dataset
{

namespace
{

// Pages kept: a few screens either side of where the user looks.
constexpr int cachedPages = 64;
// A contains-search first shows the rows that start with the text when no more than this many do.
constexpr int prefixCandidates = 1000;

// Where a read of rows starts: from a known row's mark (or an end), skipping offset rows.
struct ReadStart {
    RowMark from;
    bool anchored = false;
    int offset = 0;
    bool backwards = false;
    int limit = 0;
};

// Runs inside the posted job with that job's reader, so pageColumn must not touch the model. Each
// row gets exactly one more value; value(i) supplies an invalid QVariant where the function
// returned too few.
void addPageColumn(const QueryModel::PageColumn& pageColumn, QueryReader& reader, QVector<QueryRow>& rows)
{
    if (!pageColumn || rows.isEmpty())
        return;
    const QVector<QVariant> values = pageColumn(reader, rows);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].values.append(values.value(i));
}

} // namespace

// Separate threads keep a long count or value list from holding up a page. m_reader serves the
// calls made directly on the model, such as edits, deletions and rowsAt.
QueryModel::QueryModel(const QString& alias, const QString& tableFileName, QObject* parent)
    : QAbstractTableModel(parent), m_alias(alias), m_tableFileName(tableFileName),
      m_reader(std::make_unique<QueryReader>(alias, tableFileName)),
      m_pages(std::make_unique<QueryThread>(alias, tableFileName)),
      m_counter(std::make_unique<QueryThread>(alias, tableFileName)),
      m_side(std::make_unique<QueryThread>(alias, tableFileName))
{
    m_reader->onReconnected([this](const QString& note) { emit reconnected(note); });
    restart();
}

QueryModel::~QueryModel() = default;

// Any edit not yet posted is dropped. The row count falls to 0 inside the reset, so views start
// afresh while restart() asks for the first page.
void QueryModel::setQuery(const RowQuery& query)
{
    cancel();
    m_query = query;
    beginResetModel();
    m_rows = 0;
    restart();
    endResetModel();
}

void QueryModel::refresh()
{
    // The rows stay where they are shown until their pages come again, and the count and the
    // marks until they are surveyed again: nothing jumps, and a page far down is still read
    // from a mark near it (by key, so a mark whose row is gone serves as well).
    restart(true);
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

void QueryModel::refreshIfChanged()
{
    try {
        const QVariant version = m_reader->dataVersion();
        if (version == m_version)
            return;
        m_version = version;
    } catch (const std::exception& error) {
        emit readFailed(QString::fromUtf8(error.what()));
        return;
    }
    if (!m_edit)
        refresh();
}

// Makes all earlier answers void and begins reading anew. With keepPlaces the old count and marks
// stay in use, but only if a count was known; m_placesStale then holds until surveyArrived
// replaces them.
void QueryModel::restart(bool keepPlaces)
{
    m_pages->cancelAll();
    m_counter->cancelAll();
    // A result may already be on its way to this thread when its job is cancelled; the new number
    // makes the handler ignore it.
    ++m_generation;
    m_cache.clear();
    m_requested.clear();
    m_counting = false;
    m_firstPageIn = false;
    m_placesStale = keepPlaces && m_countKnown;
    if (!m_placesStale) {
        m_marks.clear();
        m_countKnown = false;
    }
    try {
        m_version = m_reader->dataVersion();
    } catch (const std::exception&) {
        m_version = QVariant(); // the page read says why
    }
    // A contains-search of the prefix field shows first, through its index, the rows that
    // start with the text; the rest follow from a scan that stops once a page is full.
    for (const FieldTest& test : std::as_const(m_query.tests)) {
        if (m_placesStale || test.kind != FieldTest::Kind::Contains || test.field != m_prefixField ||
            test.text.isEmpty())
            continue;
        const int generation = m_generation;
        const RowQuery query = m_query;
        const QPointer<QueryModel> self(this);
        const PageColumn pageColumn = m_pageColumn;
        m_pages->post({[=](QueryReader& reader) {
                           QVector<QueryRow> rows;
                           if (!reader.prefixedRows(query, test.field, test.text, prefixCandidates, pageRows, rows))
                               return;
                           addPageColumn(pageColumn, reader, rows);
                           QMetaObject::invokeMethod(self, [=] {
                               if (self)
                                   self->pageArrived(generation, 0, rows, true);
                           });
                       },
                       {}});
        break;
    }
    requestPage(0);
    // Without stale places, counting waits until pageArrived sees a full first page, since a
    // shorter one settles the count by itself.
    if (m_placesStale)
        startCounting();
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_reader->target().fields.size()) + (m_pageColumn ? 1 : 0);
}

// Replaces the extra last column, or removes it when the heading or the function is empty. Only a
// change in the number of columns needs a model reset. A page takes the function in force when it
// was requested.
void QueryModel::setPageColumn(const QString& heading, PageColumn values)
{
    const bool had = bool(m_pageColumn);
    const bool has = !heading.isEmpty() && values;
    if (had != has)
        beginResetModel();
    m_pageHeading = has ? heading : QString();
    m_pageColumn = has ? std::move(values) : PageColumn();
    if (had != has)
        endResetModel();
}

// Posts the read of one page unless it is cached or under way. The start is sought in order of
// cost: beside the page before, beside the page after, at a survey mark, and else at the first
// match.
void QueryModel::requestPage(int page) const
{
    if (page < 0 || m_cache.contains(page) || m_requested.contains(page))
        return;
    m_requested.insert(page);
    const int first = page * pageRows;
    ReadStart start{{}, false, first, false, pageRows};
    if (const auto before = m_cache.constFind(page - 1); page > 0 && before != m_cache.cend() && !before->isEmpty()) {
        // A forward read begins with the marked row itself, hence the offset of 1; a backward read
        // stops short of it and needs none.
        start = {before->back().mark, true, 1, false, pageRows};
    } else if (const auto after = m_cache.constFind(page + 1); after != m_cache.cend() && !after->isEmpty()) {
        start = {after->front().mark, true, 0, true, pageRows};
    } else if (!m_marks.empty()) {
        // Mark k stands at position k * surveyStep. Were the step 1000, a page starting at 2300
        // would read from mark 2 and skip 300 rows.
        const std::size_t mark = std::min<std::size_t>(std::size_t(first / surveyStep), m_marks.size() - 1);
        start = {m_marks[mark], true, first - int(mark) * surveyStep, false, pageRows};
    }
    if (m_countKnown && !start.backwards) {
        // A page near the end may be closer to it than to the start chosen above. With pages of
        // 100 rows and 1050 matches, the page at 1000 has end 1050 and fromEnd 0, so any larger
        // offset gives way to reading 50 rows backwards from the end. The limit is cut to 50 so
        // that no rows of the page before come along.
        const int end = int(std::min<qint64>(m_matches, first + pageRows));
        const int fromEnd = int(m_matches - end);
        if (fromEnd < start.offset)
            start = {{}, false, fromEnd, true, end - first};
    }
    // The job runs later on another thread, so it takes copies of what it needs and uses self only
    // to hand the result back.
    const int generation = m_generation;
    const RowQuery query = m_query;
    const QPointer<QueryModel> self(const_cast<QueryModel*>(this));
    const PageColumn pageColumn = m_pageColumn;
    m_pages->post({[=](QueryReader& reader) {
                       QVector<QueryRow> rows = reader.rows(query, start.anchored ? &start.from : nullptr, start.offset,
                                                            start.limit, start.backwards);
                       addPageColumn(pageColumn, reader, rows);
                       QMetaObject::invokeMethod(self, [=] {
                           if (self)
                               self->pageArrived(generation, page, rows, false);
                       });
                   },
                   [=](const QString& message) {
                       QMetaObject::invokeMethod(self, [=] {
                           if (self)
                               self->failed(generation, message);
                       });
                   }});
}

// Runs on the model's thread. Provisional rows come from the prefix read and are cached under key
// -1, apart from the real page 0.
void QueryModel::pageArrived(int generation, int page, const QVector<QueryRow>& rows, bool provisional)
{
    if (generation != m_generation)
        return;
    if (provisional) {
        // None starting with the text says nothing of those that contain it: the scan will tell.
        if (m_firstPageIn || rows.isEmpty())
            return;
        // Shown until the page itself arrives: the same rows in the same order, perhaps fewer.
        m_cache.insert(-1, rows);
        m_matches = rows.size();
        setRowCount(rows.size());
        if (!rows.isEmpty())
            emit dataChanged(index(0, 0), index(int(rows.size()) - 1, columnCount() - 1));
        emit matchesChanged();
        emit pageRead(0, int(rows.size()));
        return;
    }
    m_requested.remove(page);
    m_cache.remove(-1);
    m_cache.insert(page, rows);
    const int first = page * pageRows;
    const int end = first + int(rows.size());
    if (!m_countKnown && (rows.size() < pageRows || page == 0)) {
        if (rows.size() < pageRows) {
            // Read by position from the start or a mark: the matches end here.
            m_matches = end;
            m_countKnown = true;
            m_counter->cancelAll();
            setRowCount(end);
            emit matchesChanged();
        } else if (!m_firstPageIn) {
            m_matches = std::max<qint64>(m_matches, end);
            setRowCount(std::max<qint64>(m_rows, end + 1));
            startCounting();
        }
    }
    // Until counted, a full page at the end of the guess means there are more.
    if (!m_countKnown && rows.size() == pageRows && end >= m_rows)
        setRowCount(end + pageRows);
    if (page == 0)
        m_firstPageIn = true;
    if (!rows.isEmpty() && first < m_rows)
        emit dataChanged(index(first, 0), index(std::min(end, m_rows) - 1, columnCount() - 1));
    emit pageRead(first, int(rows.size()));
    trimCache(page);
}

void QueryModel::startCounting()
{
    if (m_counting)
        return;
    m_counting = true;
    const int generation = m_generation;
    const RowQuery query = m_query;
    const QPointer<QueryModel> self(this);
    const auto fail = [=](const QString& message) {
        QMetaObject::invokeMethod(self, [=] {
            if (self)
                self->failed(generation, message);
        });
    };
    // The estimate gives the view a size before the full survey ends. With stale places the old
    // count is still shown and serves for that.
    if (!m_placesStale)
        m_counter->post({[=](QueryReader& reader) {
                             const qint64 estimate = reader.estimate(query);
                             QMetaObject::invokeMethod(self, [=] {
                                 if (self)
                                     self->estimateArrived(generation, estimate);
                             });
                         },
                         fail});
    m_counter->post({[=](QueryReader& reader) {
                         const QuerySurvey survey = reader.survey(query, surveyStep);
                         QMetaObject::invokeMethod(self, [=] {
                             if (self)
                                 self->surveyArrived(generation, survey);
                         });
                     },
                     fail});
}

void QueryModel::estimateArrived(int generation, qint64 estimate)
{
    if (generation != m_generation || m_countKnown)
        return;
    // Never below the rows already shown, so an estimate that is too low removes nothing from the
    // view.
    m_matches = std::max<qint64>(estimate, m_rows);
    setRowCount(m_matches);
    emit matchesChanged();
}

void QueryModel::surveyArrived(int generation, const QuerySurvey& survey)
{
    if (generation != m_generation)
        return;
    m_marks = survey.marks;
    m_matches = survey.count;
    m_countKnown = true;
    setRowCount(survey.count);
    if (m_placesStale) {
        // Rows another program added or deleted may have moved the ones shown.
        m_placesStale = false;
        m_cache.clear();
        if (m_rows > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    }
    emit matchesChanged();
}

void QueryModel::failed(int generation, const QString& message)
{
    if (generation != m_generation)
        return;
    // Forgetting the requests lets data() ask for these pages again; otherwise requestPage would
    // take them to be still under way.
    m_requested.clear();
    emit readFailed(message);
}

// The one place that changes m_rows outside a reset, since views must be told which rows come or
// go. From 100 to 130 rows it inserts 100 to 129, and back again it removes the same range. Larger
// counts are cut to INT_MAX, as Qt numbers rows with int.
void QueryModel::setRowCount(qint64 rows)
{
    const int count = int(std::clamp<qint64>(rows, 0, INT_MAX));
    if (count == m_rows)
        return;
    if (m_edit && m_edit->position >= count)
        m_edit.reset();
    if (count > m_rows) {
        beginInsertRows({}, m_rows, count - 1);
        m_rows = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, count, m_rows - 1);
        m_rows = count;
        endRemoveRows();
    }
}

// Drops the pages furthest from keepPage, which is itself at distance 0 and so goes last. With
// pages 0 to 64 cached and keepPage 60, page 0 goes.
void QueryModel::trimCache(int keepPage) const
{
    while (m_cache.size() > cachedPages) {
        auto furthest = std::max_element(m_cache.keyBegin(), m_cache.keyEnd(), [keepPage](int a, int b) {
            return std::abs(a - keepPage) < std::abs(b - keepPage);
        });
        m_cache.remove(*furthest);
    }
}

// Does not wait for the database: a missing page is requested, and its cells stay empty until
// pageArrived emits dataChanged. Unposted edits hide the stored values.
QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int position = index.row();
    if (m_edit && m_edit->position == position && m_edit->values.contains(index.column()))
        return m_edit->values.value(index.column());
    const int page = position / pageRows;
    auto cached = m_cache.constFind(page);
    if (cached == m_cache.cend()) {
        requestPage(page);
        cached = m_cache.constFind(-1); // the rows shown until the first page arrives
        if (page != 0 || cached == m_cache.cend())
            return {};
    }
    const int row = position - (cached.key() < 0 ? 0 : page * pageRows);
    // The row count may be a guess, so a page can hold fewer rows than it promises.
    if (row >= cached->size())
        return {};
    return cached->at(row).values.value(index.column());
}

// Only a row whose page is cached can be edited, because the edit needs the row's key. The value
// waits in m_edit until post(), so true does not mean that it is stored.
bool QueryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() >= fields().size())
        return false;
    const int position = index.row();
    const auto page = m_cache.constFind(position / pageRows);
    if (page == m_cache.cend() || position % pageRows >= page->size())
        return false;
    if (data(index, Qt::EditRole) == value)
        return true;
    // One row is edited at a time: moving to another posts the first, and if that fails the old
    // edit stays and the new value is refused.
    if (m_edit && m_edit->position != position && !post())
        return false;
    if (!m_edit)
        m_edit = EditedRow{position, page->at(position % pageRows).mark.key, {}};
    m_edit->values.insert(index.column(), value);
    emit dataChanged(index, index);
    emit headerDataChanged(Qt::Vertical, position, position);
    return true;
}

// Writes the held edit as one UPDATE. True also covers the case of no edit at all; when the update
// throws, m_edit is kept, so the user can correct or cancel it.
bool QueryModel::post()
{
    if (!m_edit)
        return true;
    QStringList fields;
    QVariantList values;
    for (auto it = m_edit->values.cbegin(); it != m_edit->values.cend(); ++it) {
        fields << this->fields().value(it.key());
        values << it.value();
    }
    try {
        m_reader->update(m_edit->key, fields, values);
    } catch (const std::exception& error) {
        emit editFailed(QString::fromUtf8(error.what()));
        return false;
    }
    const EditedRow posted = *m_edit;
    m_edit.reset();
    // The cached row is patched rather than read again. It keeps its place until the pages are
    // next read, even if the new value would sort elsewhere or no longer match.
    if (auto page = m_cache.find(posted.position / pageRows);
        page != m_cache.end() && posted.position % pageRows < page->size()) {
        QueryRow& row = (*page)[posted.position % pageRows];
        for (auto it = posted.values.cbegin(); it != posted.values.cend(); ++it)
            row.values[it.key()] = it.value();
    }
    emit headerDataChanged(Qt::Vertical, posted.position, posted.position);
    return true;
}

void QueryModel::cancel()
{
    if (!m_edit)
        return;
    const int position = m_edit->position;
    // Reset before the signals, because views may ask data() again at once and must get the stored
    // values.
    m_edit.reset();
    if (position < m_rows) {
        emit dataChanged(index(position, 0), index(position, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, position, position);
    }
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The page column is computed and has no field to write to.
    if (index.column() >= fields().size())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < fields().size() ? fields().value(section) : m_pageHeading;
    return m_edit && m_edit->position == section ? QStringLiteral("I") : QString();
}

// done runs on the model's thread, and not at all if the model is gone or the read fails. No
// generation is checked, as the values depend on the table and not on the query.
void QueryModel::readDistinctValues(const QString& field, int limit, std::function<void(const QStringList&)> done)
{
    const QPointer<QueryModel> self(this);
    m_side->post({[=](QueryReader& reader) {
                      const QStringList values = reader.distinctValues(field, limit);
                      QMetaObject::invokeMethod(self, [=] {
                          if (self)
                              done(values);
                      });
                  },
                  [=](const QString& message) {
                      QMetaObject::invokeMethod(self, [=] {
                          if (self)
                              emit self->readFailed(message);
                      });
                  }});
}

// Reads through m_reader and blocks the caller; errors arrive as exceptions. The cache, the
// unposted edit and the page column play no part. The start is found from the marks as in
// requestPage.
QVector<QueryRow> QueryModel::rowsAt(int first, int count) const
{
    const RowMark* from = nullptr;
    int offset = first;
    if (!m_marks.empty()) {
        const std::size_t mark = std::min<std::size_t>(std::size_t(first / surveyStep), m_marks.size() - 1);
        from = &m_marks[mark];
        offset = first - int(mark) * surveyStep;
    }
    return m_reader->rows(m_query, from, offset, count);
}

// The edit goes first, as its row may be among those deleted. Setting the same query again then
// resets the model, since later rows have moved up; if remove() throws, that reset does not
// happen.
int QueryModel::removeKeys(const QVector<QVariant>& keys)
{
    cancel();
    const int removed = m_reader->remove(keys);
    setQuery(m_query);
    return removed;
}

qint64 QueryModel::removeMatches()
{
    cancel();
    const qint64 removed = m_reader->removeMatching(m_query);
    setQuery(m_query);
    return removed;
}

} // namespace dataset
