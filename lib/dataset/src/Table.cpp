#include "dataset/Table.h"

#include "SqlErrors.h"
#include "SqlTable.h"

#include <QRegularExpression>

#include <algorithm>

namespace dataset
{

namespace
{

// Rows read ahead by Next, so walking a table costs one query per batch, not per row.
constexpr int readAheadRows = 64;

} // namespace

Table::Table(QObject* parent) : QObject(parent) {}

Table::~Table()
{
    close();
}

void Table::setDatabaseName(const QString& alias)
{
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
    m_count = -1;
    setState(State::Browse);
    emit reset();
    try {
        First();
    } catch (...) {
        close(); // a failed open leaves the table closed, so that opening again really tries again
        throw;
    }
}

void Table::close()
{
    if (!m_sql)
        return;
    forgetNeighbours();
    m_current = {};
    m_sql.reset();
    m_count = -1;
    m_recNo = -1;
    m_eof = m_bof = true;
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

QVector<Row> Table::rowsAfter(const QVariant& key, int offset, int limit) const
{
    checkActive();
    return m_sql->rowsAfter(key, offset, limit);
}

QVector<Row> Table::rowsBefore(const QVariant& key, int offset, int limit) const
{
    checkActive();
    return m_sql->rowsBefore(key, offset, limit);
}

// Other connections' commits change SQLite's data_version; ours do not, and we keep the
// batches right ourselves. PostgreSQL offers no such counter, so there every end is re-read.
bool Table::neighboursFresh() const
{
    return m_sql->hasDataVersion() && m_version >= 0 && m_sql->dataVersion() == m_version;
}

void Table::noteBatchRead(qint64 version)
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
    m_version = -1;
}

void Table::readAhead(const QVariant& after, int limit)
{
    const qint64 version = m_sql->dataVersion();
    const QVector<Row> rows = m_sql->rowsAfter(after, 0, limit);
    noteBatchRead(version);
    m_ahead.assign(rows.begin(), rows.end());
    m_aheadComplete = rows.size() < limit;
}

void Table::readBehind(const QVariant& before, int limit)
{
    const qint64 version = m_sql->dataVersion();
    const QVector<Row> rows = m_sql->rowsBefore(before, 0, limit);
    noteBatchRead(version);
    m_behind.assign(rows.begin(), rows.end());
    m_behindComplete = rows.size() < limit;
}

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
    if (!active())
        return 0;
    if (m_count < 0) {
        m_count = m_sql->count();
        emit counted(m_count);
    }
    return m_count;
}

bool Table::onLastRow() const
{
    if (m_recNo < 0)
        return false;
    return m_count >= 0 ? m_recNo >= m_count - 1 : m_ahead.empty() && m_aheadComplete;
}

void Table::setCurrent(const Row& row, int position)
{
    m_current = row;
    m_recNo = position;
    m_eof = m_bof = false;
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
    if (m_recNo < 0 || m_eof) {
        m_eof = true;
        emit currentChanged(m_recNo);
        return;
    }
    if (m_ahead.empty())
        readAhead(m_current.key, readAheadRows);
    if (m_ahead.empty()) {
        m_eof = true;
    } else {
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
    m_beforeInsert = m_current;
    m_recNoBeforeInsert = m_recNo;
    m_edit = QVector<QVariant>(fieldCount());
    m_assigned = QVector<bool>(fieldCount(), false);
    m_recNo = recordCount();
    m_eof = m_bof = false;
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
    if (m_recNo < 0) {
        Insert();
        return;
    }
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
    return m_current.values[field];
}

void Table::setValue(int field, const QVariant& value)
{
    checkActive();
    if (m_state != State::Edit && m_state != State::Insert)
        fail("The table " + m_tableName + " is not being edited: call Edit or Insert before setting a field.");
    if (field < 0 || field >= fieldCount())
        fail(QString("The table %1 has no field number %2.").arg(m_tableName).arg(field));
    m_edit[field] = value;
    m_assigned[field] = true;
    emit rowChanged(m_recNo);
}

Field Table::FieldByName(const QString& name)
{
    checkActive();
    const QStringList& fields = m_sql->fields();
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
    const QVariant key = m_sql->insert(m_edit, m_assigned);
    const bool tookDefaults = m_assigned.contains(false);
    m_current = {key, m_edit};
    ++m_count;
    forgetNeighbours();
    leaveEditing();
    if (key.isNull()) {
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
    if (m_assigned.contains(true) && m_sql->update(m_current.key, m_edit, m_assigned) != 1)
        fail("Cannot save the row of the table " + m_sql->name() +
             ": the row is no longer there (another program deleted it). Cancel the edit and press Refresh.");
    m_current.values = m_edit;
    leaveEditing();
}

void Table::leaveEditing()
{
    m_edit.clear();
    m_state = State::Browse;
    emit rowChanged(m_recNo);
    emit stateChanged(m_state);
    emit currentChanged(m_recNo);
}

void Table::Cancel()
{
    checkActive();
    if (m_state == State::Insert) {
        const int pending = m_recNo;
        m_state = State::Browse;
        m_current = m_beforeInsert;
        m_recNo = m_recNoBeforeInsert;
        m_eof = m_bof = m_recNo < 0;
        m_edit.clear();
        emit rowRemoved(pending);
        emit stateChanged(m_state);
        emit currentChanged(m_recNo);
    } else if (m_state == State::Edit) {
        leaveEditing();
    }
}

void Table::Delete()
{
    checkActive();
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    if (m_recNo < 0)
        fail("Cannot delete a row: the table " + m_tableName + " is empty.");
    const int count = recordCount();
    m_sql->remove(m_current.key);
    if (m_state == State::Edit) {
        m_edit.clear();
        m_state = State::Browse;
        emit stateChanged(m_state);
    }
    const int position = m_recNo;
    const bool wasLast = position >= count - 1;
    m_count = std::max(0, count - 1);
    const QVariant key = m_current.key;
    // The neighbours come from the read batches, like every move but First and Last, which
    // look again if another connection has written since.
    if (!wasLast && m_ahead.empty())
        readAhead(key, readAheadRows);
    if (!m_ahead.empty()) {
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
    m_count = m_sql->count();
    forgetNeighbours();
    const QVariant key = m_current.key;
    std::optional<Row> row;
    if (!key.isNull()) {
        row = m_sql->rowByKey(key);
        if (!row)
            if (const QVector<Row> after = rowsAfter(key, 0, 1); !after.isEmpty())
                row = after.front();
        if (!row)
            if (const QVector<Row> before = rowsBefore(key, 0, 1); !before.isEmpty())
                row = before.front();
    }
    if (!row)
        if (const QVector<Row> first = rowsAfter({}, 0, 1); !first.isEmpty())
            row = first.front();
    if (!row) {
        setEmpty();
    } else {
        setCurrent(*row, m_sql->countBefore(row->key));
    }
    emit reset();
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
    if (key.isNull() || (m_recNo >= 0 && key == m_current.key))
        return;
    std::optional<Row> row = m_sql->rowByKey(key);
    if (!row) {
        Refresh();
        return;
    }
    setCurrent(*row, position);
    forgetNeighbours();
    emit currentChanged(m_recNo);
}

} // namespace dataset
