/*
 * Reads a definition's rows on a worker thread and passes them to the caller in batches. The
 * worker fills a batch without the lock, queues it in m_batches and waits while the queue is full;
 * next() takes a batch, hands out its rows one by one and gives the used batch back through
 * m_spent. m_batch and m_next belong to the caller's side alone, while the state both threads
 * touch is guarded by m_mutex and its changes are announced through m_changed.
 */
#include "BackgroundRows.h"

#include "Fail.h"
#include "reportengine/TableReader.h"

namespace reportengine
{
namespace
{

constexpr size_t BatchRows = 512;
constexpr size_t WaitingBatches = 8;

} // namespace

// The lambda holds copies of the definition and the selection, so the thread does not depend on
// the caller's own.
BackgroundRows::BackgroundRows(const ReportDefinition& definition, const QList<Condition>& selection, bool withCounts)
    : m_thread([this, definition, selection, withCounts] { read(definition, selection, withCounts); })
{
}

BackgroundRows::~BackgroundRows()
{
    {
        // Set under the lock, or a reader about to wait for room could miss the wake-up and the
        // join would hang.
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

// The reader's connection is made, used and closed on this thread alone, as Qt SQL requires.
void BackgroundRows::read(const ReportDefinition& definition, const QList<Condition>& selection, bool withCounts)
{
    try {
        TableReader reader(definition, selection);
        if (withCounts) {
            const qint64 rows = reader.rowCount();
            const qint64 groups = reader.groupCount();
            const std::lock_guard lock(m_mutex);
            m_rowCount = rows;
            m_groupCount = groups;
            m_counted = true;
        }
        m_changed.notify_all();
        bool more = true;
        while (more) {
            std::vector<Row> batch;
            {
                const std::lock_guard lock(m_mutex);
                if (!m_spent.empty()) {
                    batch = std::move(m_spent.back());
                    m_spent.pop_back();
                }
            }
            // Full size first, so that next() fills the rows in place. 1000 rows make batches of
            // 512 and 488; 1024 make two full ones and an empty third, which is not queued.
            batch.resize(BatchRows);
            size_t filled = 0;
            while (filled < BatchRows && (more = reader.next(batch[filled])))
                ++filled;
            batch.resize(filled);
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopped || m_batches.size() < WaitingBatches; });
            if (m_stopped)
                return;
            if (!batch.empty())
                m_batches.push_back(std::move(batch));
            lock.unlock();
            m_changed.notify_all();
        }
    } catch (...) {
        // An exception that left the thread's function would end the program, so it is kept for
        // the caller. It is stored before m_done is set, so whoever wakes on m_done sees it.
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
}

void BackgroundRows::awaitCounts(std::unique_lock<std::mutex>& lock) const
{
    m_changed.wait(lock, [this] { return m_counted || m_done; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (!m_counted)
        fail(QStringLiteral("The report's rows were not counted before they were read."));
}

qint64 BackgroundRows::rowCount() const
{
    std::unique_lock lock(m_mutex);
    awaitCounts(lock);
    return m_rowCount;
}

qint64 BackgroundRows::groupCount() const
{
    std::unique_lock lock(m_mutex);
    awaitCounts(lock);
    return m_groupCount;
}

bool BackgroundRows::next(Row& row)
{
    if (m_next >= m_batch.size()) {
        std::unique_lock lock(m_mutex);
        // Batches already queued are handed out before a failure is thrown or the end is reported.
        m_changed.wait(lock, [this] { return !m_batches.empty() || m_done; });
        if (m_batches.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return false;
        }
        if (!m_batch.empty())
            m_spent.push_back(std::move(m_batch));
        m_batch = std::move(m_batches.front());
        m_batches.pop_front();
        m_next = 0;
        lock.unlock();
        m_changed.notify_all();
    }
    // The swap puts the caller's old row into the batch, and its strings travel back to the reader
    // with it.
    std::swap(row, m_batch[m_next++]);
    return true;
}

} // namespace reportengine
