#pragma once

#include "reportengine/ReportDefinition.h"
#include "reportengine/RowSource.h"
#include "reportengine/SelectionFormula.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace reportengine
{

// A definition's rows read by a TableReader on a thread of its own, while the caller writes the
// rows it has, so that the database's work and the writer's overlap. A few batches of rows wait
// in between at most, so the rows still need not fit in memory. A failure of the reader is
// thrown where the caller asks for the rows. Counts, when wanted, are made before the rows.
class BackgroundRows final : public RowSource
{
  public:
    BackgroundRows(const ReportDefinition& definition, const QList<Condition>& selection, bool withCounts);
    ~BackgroundRows() override;
    BackgroundRows(const BackgroundRows&) = delete;
    BackgroundRows& operator=(const BackgroundRows&) = delete;

    qint64 rowCount() const override;
    qint64 groupCount() const override;
    bool next(Row& row) override;

  private:
    void read(const ReportDefinition& definition, const QList<Condition>& selection, bool withCounts);
    // Under the lock: waits until the counts are known or the reader stopped.
    void awaitCounts(std::unique_lock<std::mutex>& lock) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::vector<Row>> m_batches;
    // Batches handed out go back to the reader to be filled again, so that the strings of a row
    // are made and freed on the reader's thread, not on the writer's.
    std::vector<std::vector<Row>> m_spent;
    std::vector<Row> m_batch; // the caller's, being handed out
    size_t m_next = 0;
    bool m_counted = false;
    qint64 m_rowCount = 0;
    qint64 m_groupCount = 0;
    bool m_done = false;    // the reader has handed over its last batch
    bool m_stopped = false; // the caller wants no more rows
    std::exception_ptr m_failure;
    std::thread m_thread; // last, so it starts with every member ready
};

} // namespace reportengine
