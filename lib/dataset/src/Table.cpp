/*
 * Walks an SQL table with a cursor: a current row, its position, and batches of the rows ahead and
 * behind, so that a step can be made without a query. Opening measures the length, moves shift
 * rows between the batches, and an edit collects values in a buffer that Post writes through
 * SqlTable. The length may begin as a guess, which a background survey replaces later, unless rows
 * were added or deleted meanwhile. Signal handlers read the table back, so its members are brought
 * up to date before a signal goes out.
 */
#include "dataset/Table.h"

#include "BackgroundSurvey.h"
#include "Landmarks.h"
#include "QueuedOnce.h"
#include "SqlErrors.h"
#include "SqlTable.h"

#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <limits>

namespace dataset
{

namespace
{

// Rows read ahead by Next, so walking a table costs one query per batch, not per row.
constexpr int readAheadRows = 64;

} // namespace

Table::Table(QObject* parent)
    : QObject(parent), m_forgetTurnVersion(std::make_unique<QueuedOnce>(this, [this] { m_turnVersion = {}; })),
      m_landmarks(std::make_unique<Landmarks>())
{
}

Table::~Table()
{
    // Sends stateChanged and reset if the table is still open, while the members that handlers may
    // ask for still exist.
    close();
}

void Table::setDatabaseName(const QString& alias)
{
    // startBackgroundSurvey uses the alias and the table name again later, so they must keep
    // naming the table that m_sql was opened on.
    if (active())
        fail("Cannot change the alias of the open table " + m_tableName + ".");
    m_alias = alias;
}

void Table::setTableName(const QString& tableName)
{
    if (active())
        fail("Cannot change the name of the open table " + m_tableName + ".");
    m_tableName = tableName;
}

void Table::open()
{
    if (active())
        return;
    m_sql = std::make_unique<SqlTable>(m_alias, m_tableName);
    m_sql->onReconnected([this](const QString& note) { emit reconnected(note); });
    try {
        // Handlers of reset ask for the count and the fields, so the table is measured before that
        // signal; First then settles on a row.
        measure();
        setState(State::Browse);
        emit reset();
        if (m_countExact)
            emit counted(m_count);
        First();
    } catch (...) {
        close(); // a failed open leaves the table closed, so that opening again really tries again
        throw;
    }
}

void Table::close()
{
    // A row still being edited is dropped here, not posted.
    if (!m_sql)
        return;
    stopBackgroundSurvey();
    forgetNeighbours();
    m_landmarks->clear();
    m_current = {};
    m_sql.reset();
    m_count = 0;
    m_countExact = false;
    m_recNo = -1;
    m_eof = m_bof = true;
    // If open() failed while measuring, the state never left Inactive and nobody was told of an
    // open table, so there is nothing to take back.
    if (m_state != State::Inactive) {
        setState(State::Inactive);
        emit reset();
    }
}

QStringList Table::fieldNames() const
{
    return m_sql ? m_sql->fields() : QStringList();
}

int Table::fieldCount() const
{
    return m_sql ? static_cast<int>(m_sql->fields().size()) : 0;
}

void Table::checkActive() const
{
    if (!active())
        fail("The table " + m_tableName + " is not open.");
}

// The moves and Insert begin here, so a pending row is stored before the cursor leaves it. An
// exception from Post passes through the caller before it has moved, and a row that could not be
// written stays in editing.
void Table::checkBrowseMode()
{
    checkActive();
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
}

void Table::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

QVector<Row> Table::rowsIn(const KeyRange& range, bool fromUpperEnd, int offset, int limit) const
{
    checkActive();
    return m_sql->rowsIn(range, fromUpperEnd, offset, limit);
}

// One handler may move the table thousands of times (Erase all deletes row after row): the
// version is asked once per turn of the event loop, when whatever shows the table catches up
// anyway. Without a running loop (a script) it is asked every time.
QVariant Table::currentVersion()
{
    if (m_turnVersion.isValid())
        return m_turnVersion;
    const QVariant version = m_sql->dataVersion();
    if (QThread::currentThread()->loopLevel() > 0) {
        m_turnVersion = version;
        m_forgetTurnVersion->request();
    }
    return version;
}

// The batches stay right through our own writes, which we make to them ourselves; another
// connection's commit changes the version. PostgreSQL's snapshot changes with our own commits
// too, so there the next turn reads the end again once.
bool Table::neighboursFresh()
{
    // forgetNeighbours leaves m_version invalid, which counts as stale, so that Last reads the end
    // of the table again.
    return m_version.isValid() && currentVersion() == m_version;
}

// Both batches must belong to one version. When the version has changed, both are emptied and the
// caller refills the side it has just read; the other side is read again when a move needs it.
void Table::noteBatchRead(const QVariant& version)
{
    if (version != m_version) {
        m_ahead.clear();
        m_behind.clear();
        m_aheadComplete = m_behindComplete = false;
        m_version = version;
    }
}

void Table::forgetNeighbours()
{
    m_ahead.clear();
    m_behind.clear();
    m_aheadComplete = m_behindComplete = false;
    m_version = {};
}

void Table::readAhead(const QVariant& after, int limit)
{
    // The version is taken before the rows: a commit that lands between the two then makes the
    // batch look stale, not fresh.
    const QVariant version = currentVersion();
    const QVector<Row> rows = m_sql->rowsIn({after, false, {}}, false, 0, limit, true);
    noteBatchRead(version);
    m_ahead.assign(rows.begin(), rows.end());
    // Fewer rows than asked for means the table ended: 40 rows for a limit of 64 make the batch
    // complete. Exactly 64 leave it open, and the next read settles it by finding nothing.
    m_aheadComplete = rows.size() < limit;
}

void Table::readBehind(const QVariant& before, int limit)
{
    const QVariant version = currentVersion();
    // A null key reads from the table's end. The rows come back in key order, so the nearest
    // neighbour is at the back of m_behind, where Prior takes it.
    const QVector<Row> rows = m_sql->rowsIn({{}, false, before}, true, 0, limit, true);
    noteBatchRead(version);
    m_behind.assign(rows.begin(), rows.end());
    m_behindComplete = rows.size() < limit;
}

// Takes the row that Prior leaves. Past 64 rows the farthest one falls out, and the batch then no
// longer reaches the table's end, so it stops being complete.
void Table::pushAhead(const Row& row)
{
    m_ahead.push_front(row);
    if (m_ahead.size() > static_cast<size_t>(readAheadRows)) {
        m_ahead.pop_back();
        m_aheadComplete = false;
    }
}

void Table::pushBehind(const Row& row)
{
    m_behind.push_back(row);
    if (m_behind.size() > static_cast<size_t>(readAheadRows)) {
        m_behind.pop_front();
        m_behindComplete = false;
    }
}

int Table::recordCount()
{
    return active() ? m_count : 0;
}

bool Table::onLastRow() const
{
    if (m_recNo < 0)
        return false;
    // A guessed count cannot tell which row is last; until the count is exact, the answer comes
    // from a batch ahead that is empty and known to reach the end.
    return m_countExact ? m_recNo >= m_count - 1 : m_ahead.empty() && m_aheadComplete;
}

void Table::measure()
{
    stopBackgroundSurvey();
    m_landmarks->clear();
    m_firstKey = m_lastKey = {};
    // Only whole-number keys allow positions to be guessed, so a table with other keys, or a small
    // one, is surveyed at once, and the caller waits for it.
    if (m_sql->integerKey()) {
        const TableExtent extent = m_sql->extent();
        m_firstKey = extent.firstKey;
        m_lastKey = extent.lastKey;
        if (extent.rowsGuess > m_countInBackgroundAbove) {
            // The guess has 64 bits and positions are ints: five billion rows become 2147483647.
            m_count = static_cast<int>(std::min<qint64>(extent.rowsGuess, std::numeric_limits<int>::max()));
            m_countExact = false;
            startBackgroundSurvey();
            return;
        }
    }
    adopt(m_sql->survey());
}

void Table::adopt(const TableSurvey& survey)
{
    m_count = survey.count;
    m_countExact = true;
    m_landmarks->assign(survey.marks, surveyStep);
}

void Table::startBackgroundSurvey()
{
    stopBackgroundSurvey();
    // The callback carries the generation it was started with, so surveyArrived can tell the
    // latest survey from a replaced one. The number of moving writes is noted to recognise a count
    // that rows added or deleted meanwhile have overtaken.
    const int generation = ++m_surveyGeneration;
    m_movingWritesAtSurveyStart = m_movingWrites;
    m_survey = std::make_unique<BackgroundSurvey>(
        this, m_alias, m_tableName, m_sql->surveySql(), m_sql->name(),
        [this, generation](const std::optional<TableSurvey>& survey, const QString& error) {
            surveyArrived(generation, survey, error);
        });
}

void Table::stopBackgroundSurvey()
{
    ++m_surveyGeneration; // a result already on its way is dropped
    m_survey.reset();
    m_pendingSurvey.reset();
}

void Table::surveyArrived(int generation, const std::optional<TableSurvey>& survey, const QString& error)
{
    if (generation != m_surveyGeneration || !m_sql)
        return;
    m_survey.reset();
    // After a failure the guess stays in use as the count, and no new survey starts until
    // measure() runs again.
    if (!survey) {
        emit countFailed(error);
        return;
    }
    if (m_movingWrites != m_movingWritesAtSurveyStart) {
        startBackgroundSurvey(); // counted before rows we added or deleted since: count again
        return;
    }
    m_pendingSurvey = std::make_unique<TableSurvey>(*survey);
    if (m_state == State::Browse)
        adoptPendingSurvey();
}

// A count that arrived while a row was being edited waits until the row is posted or given up,
// so that the edited row does not move under the user.
void Table::adoptPendingSurvey()
{
    if (!m_pendingSurvey || m_state != State::Browse)
        return;
    // Taken out of the member first, so that a handler of the signals below that leads back here
    // finds nothing pending.
    const std::unique_ptr<TableSurvey> survey = std::move(m_pendingSurvey);
    // Posting a new row is itself such a write, so a survey that waited for an insert is run
    // again; one that waited for an edit or a cancelled insert can be adopted.
    if (m_movingWrites != m_movingWritesAtSurveyStart) {
        startBackgroundSurvey();
        return;
    }
    adopt(*survey);
    // The guessed position gives way to the counted one, held within the table: with 100 rows it
    // is at most 99.
    if (m_recNo >= 0)
        m_recNo = std::min(positionOf(m_current.key), std::max(0, m_count - 1));
    emit counted(m_count);
    emit currentChanged(m_recNo);
}

std::optional<Table::Landmark> Table::landmarkAtOrBefore(int position) const
{
    if (!active() || position < 0)
        return std::nullopt;
    if (m_countExact) {
        if (const Landmarks::Mark* mark = m_landmarks->atOrBefore(position))
            return Landmark{mark->position, mark->key};
        return std::nullopt;
    }
    // Until counted: where the key would be if the keys were spread evenly over the guessed
    // length, as they are in a table that has only been appended to.
    if (m_firstKey.isNull() || m_count <= 1)
        return std::nullopt;
    // Keys from 1 to 2001 and a guess of 1001 rows put position 500 half way, at key 1001. No row
    // need have that key; it is a place to start reading from.
    const qint64 first = m_firstKey.toLongLong();
    const qint64 span = m_lastKey.toLongLong() - first;
    const double fraction = std::min(1.0, double(position) / double(m_count - 1));
    return Landmark{position, QVariant::fromValue<qlonglong>(first + qint64(fraction * double(span)))};
}

int Table::positionOf(const QVariant& key) const
{
    checkActive();
    if (!m_sql->integerKey())
        return m_sql->countBefore(key);
    if (!m_countExact) {
        if (m_firstKey.isNull() || m_count <= 1)
            return 0;
        const qint64 first = m_firstKey.toLongLong();
        // The reverse of the guess in landmarkAtOrBefore. The span is at least 1, so that equal
        // first and last keys do not divide by zero, and the clamp holds keys outside the measured
        // ends at the first or last position.
        const qint64 span = std::max<qint64>(1, m_lastKey.toLongLong() - first);
        const double fraction = std::clamp(double(key.toLongLong() - first) / double(span), 0.0, 1.0);
        return static_cast<int>(fraction * (m_count - 1));
    }
    // Only the rows from the nearest mark to the key are counted: a mark at position 8192 with 100
    // rows from its key up to this one gives 8292. A key before the first mark is counted from the
    // table's start.
    const Landmarks::Mark* mark = m_landmarks->atOrBeforeKey(key.toLongLong());
    if (!mark)
        return m_sql->countBefore(key);
    return mark->position + m_sql->countBetween(mark->key, key);
}

void Table::setCurrent(const Row& row, int position)
{
    m_current = row;
    m_recNo = position;
    // Both flags are cleared here, so First has to set m_bof after this call.
    m_eof = m_bof = false;
}

// Walking a table (Erase all counts it row by row) reads keys alone, as reading every row's fields
// would cost several times more. The fields of the current row are read when someone looks at
// them, together with those of the rows ahead, so a walk that reads each row still costs one
// statement per batch.
void Table::readCurrentValues() const
{
    const int fields = fieldCount();
    // A row read by key alone has no values, so their number tells whether the fields were read.
    if (m_recNo < 0 || m_current.key.isNull() || m_current.values.size() == fields)
        return;
    const int wanted = 1 + static_cast<int>(std::min<size_t>(m_ahead.size(), readAheadRows));
    const QVector<Row> rows = m_sql->rowsIn({m_current.key, true, {}}, false, 0, wanted);
    // Matched by key, in order: another program may have deleted some of them meanwhile.
    auto next = rows.begin();
    // The search moves on only when a key matches, so a row that has vanished does not cost the
    // later ones their match.
    const auto take = [&](Row& row) {
        for (auto it = next; it != rows.end(); ++it) {
            if (it->key == row.key) {
                row.values = it->values;
                next = it + 1;
                return true;
            }
        }
        return false;
    };
    // The blank values have the full number of fields, so the vanished row counts as read and is
    // not asked for again.
    if (!take(m_current))
        m_current.values = QVector<QVariant>(fields); // gone: nothing to show
    for (size_t i = 0; i + 1 < static_cast<size_t>(wanted) && i < m_ahead.size(); ++i)
        if (m_ahead[i].values.size() != fields)
            take(m_ahead[i]);
}

void Table::setEmpty()
{
    m_current = {};
    forgetNeighbours();
    m_recNo = -1;
    m_eof = m_bof = true;
}

void Table::First()
{
    checkBrowseMode();
    // One row more than a batch: the first becomes current and up to 64 stay ahead.
    readAhead({}, readAheadRows + 1);
    if (m_ahead.empty()) {
        setEmpty();
    } else {
        setCurrent(m_ahead.front(), 0);
        m_ahead.pop_front();
        m_behind.clear();
        m_behindComplete = true;
        m_bof = true;
    }
    emit currentChanged(m_recNo);
}

void Table::Next()
{
    checkBrowseMode();
    // Running past the end keeps the last row current and just sets m_eof; further calls change
    // nothing but still send currentChanged.
    if (m_recNo < 0 || m_eof) {
        m_eof = true;
        emit currentChanged(m_recNo);
        return;
    }
    // An empty batch is read again even if it was complete, so rows that another connection has
    // appended since are found.
    if (m_ahead.empty())
        readAhead(m_current.key, readAheadRows);
    if (m_ahead.empty()) {
        m_eof = true;
    } else {
        // The row being left must be saved before setCurrent overwrites it.
        pushBehind(m_current);
        setCurrent(m_ahead.front(), m_recNo + 1);
        m_ahead.pop_front();
    }
    emit currentChanged(m_recNo);
}

void Table::Prior()
{
    checkBrowseMode();
    if (m_recNo < 0) {
        m_bof = true;
        emit currentChanged(m_recNo);
        return;
    }
    if (m_behind.empty())
        readBehind(m_current.key, readAheadRows);
    if (m_behind.empty()) {
        m_bof = true;
    } else {
        pushAhead(m_current);
        // Positions under a guessed count may be too low, so stepping back stops at 0 even while
        // rows remain behind.
        setCurrent(m_behind.back(), std::max(0, m_recNo - 1));
        m_behind.pop_back();
    }
    emit currentChanged(m_recNo);
}

void Table::Last()
{
    checkBrowseMode();
    if (m_recNo < 0 && recordCount() == 0)
        return;
    if (m_recNo >= 0 && m_ahead.empty() && m_aheadComplete && neighboursFresh()) {
        m_eof = m_bof = false; // already on the last row, and nobody else has written since
        emit currentChanged(m_recNo);
        return;
    }
    readBehind({}, readAheadRows + 1);
    if (m_behind.empty()) {
        // Another program emptied the table under us.
        setEmpty();
        m_count = 0;
        emit reset();
    } else {
        // The position follows from the count, so it is as much a guess as the count is.
        setCurrent(m_behind.back(), recordCount() - 1);
        m_behind.pop_back();
        m_ahead.clear();
        m_aheadComplete = true;
    }
    emit currentChanged(m_recNo);
}

void Table::Insert()
{
    checkBrowseMode();
    // Cancel returns to this row and position.
    m_beforeInsert = m_current;
    m_recNoBeforeInsert = m_recNo;
    m_edit = QVector<QVariant>(fieldCount());
    m_assigned = QVector<bool>(fieldCount(), false);
    // The new row is shown after the last one, wherever its key will sort: in a table of 10 rows
    // it stands at position 10.
    m_recNo = recordCount();
    m_eof = m_bof = false;
    // Set directly, not through setState, so that listeners hear of the new row before they hear
    // of the new state.
    m_state = State::Insert;
    emit rowInserted(m_recNo);
    emit stateChanged(m_state);
    emit currentChanged(m_recNo);
}

void Table::Edit()
{
    checkActive();
    if (m_state != State::Browse)
        return;
    // With no row to edit, editing starts a new one.
    if (m_recNo < 0) {
        Insert();
        return;
    }
    // A walk may have read just the key of this row, and the buffer needs its fields.
    readCurrentValues();
    m_edit = m_current.values;
    m_assigned = QVector<bool>(fieldCount(), false);
    setState(State::Edit);
}

QVariant Table::value(int field) const
{
    if (field < 0 || field >= fieldCount())
        return {};
    if (m_state == State::Edit || m_state == State::Insert)
        return m_edit[field];
    if (m_recNo < 0)
        return {};
    readCurrentValues();
    return m_current.values.value(field);
}

void Table::setValue(int field, const QVariant& value)
{
    checkActive();
    if (m_state != State::Edit && m_state != State::Insert)
        fail("The table " + m_tableName + " is not being edited: call Edit or Insert before setting a field.");
    if (field < 0 || field >= fieldCount())
        fail(QString("The table %1 has no field number %2.").arg(m_tableName).arg(field));
    m_edit[field] = value;
    // Setting a field marks it even if the value is the same, and Post writes the marked fields.
    m_assigned[field] = true;
    emit rowChanged(m_recNo);
}

Field Table::FieldByName(const QString& name)
{
    checkActive();
    const QStringList& fields = m_sql->fields();
    // The exact spelling goes first, so fields that differ only in case can each be reached.
    // Escaping makes the name match literally in the second search.
    int index = fields.indexOf(name);
    if (index < 0)
        index = fields.indexOf(
            QRegularExpression(QRegularExpression::escape(name), QRegularExpression::CaseInsensitiveOption));
    if (index < 0)
        fail(
            QString("The table %1 has no field \"%2\"; its fields are: %3.").arg(m_tableName, name, fields.join(", ")));
    return Field(*this, index);
}

void Table::Post()
{
    checkActive();
    if (m_state == State::Insert)
        postInsert();
    else if (m_state == State::Edit)
        postEdit();
}

// Once the row is stored nothing may leave it pending, or the next Post would store it twice.
void Table::postInsert()
{
    // If the insert throws, nothing here has changed yet: the row stays pending and can be
    // corrected and posted again.
    const QVariant key = m_sql->insert(m_edit, m_assigned);
    ++m_movingWrites;
    // Noted before leaveEditing, whose signals may lead a handler to begin another edit and reset
    // m_assigned.
    const bool tookDefaults = m_assigned.contains(false);
    m_current = {key, m_edit};
    ++m_count;
    // The batches were read around the row that was current before the insert, not around the new
    // one.
    forgetNeighbours();
    leaveEditing();
    if (key.isNull()) {
        // Without a key the new row cannot be found again, so Refresh goes to the first row.
        Refresh();
        fail("The row was added to the table " + m_sql->name() +
             ", but the database returned no key for it; the table was read again.");
    }
    if (tookDefaults) {
        // Fields left out took the table's defaults: show what the engine stored.
        if (std::optional<Row> stored = m_sql->rowByKey(key)) {
            m_current = *stored;
            emit rowChanged(m_recNo);
        }
    }
}

void Table::postEdit()
{
    // With no field set there is nothing to write. If the row is gone, the update changes 0 rows
    // and the edit stays open, its values kept until Cancel.
    if (m_assigned.contains(true) && m_sql->update(m_current.key, m_edit, m_assigned) != 1)
        fail("Cannot save the row of the table " + m_sql->name() +
             ": the row is no longer there (another program deleted it). Cancel the edit and press Refresh.");
    m_current.values = m_edit;
    leaveEditing();
}

void Table::leaveEditing()
{
    m_edit.clear();
    // The state changes before rowChanged goes out, because TableModel takes the stored row into
    // its cache only in Browse. A waiting survey comes last, since it may change the position that
    // the signals name.
    m_state = State::Browse;
    emit rowChanged(m_recNo);
    emit stateChanged(m_state);
    emit currentChanged(m_recNo);
    adoptPendingSurvey();
}

void Table::Cancel()
{
    checkActive();
    if (m_state == State::Insert) {
        const int pending = m_recNo;
        m_state = State::Browse;
        m_current = m_beforeInsert;
        m_recNo = m_recNoBeforeInsert;
        // Both flags are set only if there was no current row before the insert.
        m_eof = m_bof = m_recNo < 0;
        m_edit.clear();
        emit rowRemoved(pending);
        emit stateChanged(m_state);
        emit currentChanged(m_recNo);
        adoptPendingSurvey();
    } else if (m_state == State::Edit) {
        // The edit changed just the buffer, so dropping it brings the stored values back.
        leaveEditing();
    }
}

void Table::Delete()
{
    // Unlike the moves, this does not post first: an edit of the row is thrown away along with it.
    checkActive();
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    if (m_recNo < 0)
        fail("Cannot delete a row: the table " + m_tableName + " is empty.");
    const int count = recordCount();
    m_sql->remove(m_current.key);
    ++m_movingWrites;
    m_landmarks->removed(m_recNo);
    if (m_state == State::Edit) {
        m_edit.clear();
        m_state = State::Browse;
        emit stateChanged(m_state);
    }
    const int position = m_recNo;
    const bool wasLast = position >= count - 1;
    m_count = std::max(0, count - 1);
    // The deleted row's key still marks its place, and the rows after or before it can be read
    // from there.
    const QVariant key = m_current.key;
    // The neighbours come from the read batches, like every move but First and Last, which
    // look again if another connection has written since.
    if (!wasLast && m_ahead.empty())
        readAhead(key, readAheadRows);
    if (!m_ahead.empty()) {
        // The following row moves up into the freed position: deleting row 4 of 10 leaves the
        // cursor at 4. Deleting the last, at 9, steps back to 8.
        setCurrent(m_ahead.front(), position);
        m_ahead.pop_front();
    } else {
        if (m_behind.empty() && !m_behindComplete)
            readBehind(key, readAheadRows);
        m_aheadComplete = true;
        if (!m_behind.empty()) {
            setCurrent(m_behind.back(), std::max(0, position - 1));
            m_behind.pop_back();
        } else {
            // No row was found on either side, so the table is empty, whatever a guessed count
            // said.
            setEmpty();
            m_count = 0;
        }
    }
    emit rowRemoved(position);
    emit currentChanged(m_recNo);
}

void Table::Refresh()
{
    checkBrowseMode();
    // Measured first, since positionOf below relies on the new count and landmarks.
    measure();
    forgetNeighbours();
    const QVariant key = m_current.key;
    std::optional<Row> row;
    // Stays as near as possible: the same key, else the next one, else the one before. If key 7 is
    // gone, 9 is taken before 5. Without a key, the first row is used.
    if (!key.isNull()) {
        row = m_sql->rowByKey(key);
        if (!row)
            if (const QVector<Row> after = m_sql->rowsIn({key, false, {}}, false, 0, 1); !after.isEmpty())
                row = after.front();
        if (!row)
            if (const QVector<Row> before = m_sql->rowsIn({{}, false, key}, true, 0, 1); !before.isEmpty())
                row = before.front();
    }
    if (!row)
        if (const QVector<Row> first = m_sql->rowsIn({}, false, 0, 1); !first.isEmpty())
            row = first.front();
    if (!row) {
        setEmpty();
    } else {
        setCurrent(*row, positionOf(row->key));
    }
    emit reset();
    if (m_countExact)
        emit counted(m_count);
    emit currentChanged(m_recNo);
}

void Table::deferSync(bool defer)
{
    checkActive();
    m_sql->deferSync(defer);
}

void Table::syncToDisk()
{
    if (m_sql)
        m_sql->syncToDisk();
}

void Table::moveTo(int position, const QVariant& key)
{
    checkBrowseMode();
    // A pending edit has been posted by now, even if the cursor turns out to stay where it is.
    if (key.isNull() || (m_recNo >= 0 && key == m_current.key))
        return;
    std::optional<Row> row = m_sql->rowByKey(key);
    // The row may have been deleted since the caller learnt its key; Refresh then finds the
    // nearest row to the current one.
    if (!row) {
        Refresh();
        return;
    }
    // The position is taken from the caller unchecked, and the batches belong to the place just
    // left.
    setCurrent(*row, position);
    forgetNeighbours();
    emit currentChanged(m_recNo);
}

} // namespace dataset
