/*
 * Runs posted jobs in order on one worker thread. The mutex guards the queue, the stop flag and
 * the pointer to the busy reader, through which other threads call off a running job; the job
 * itself runs unlocked, so post() and cancelAll() need not wait for it.
 */
#include "QueryThread.h"

#include "dataset/QueryReader.h"

#include <exception>

namespace dataset
{

// The thread member is declared last, so loop() starts when the members it uses exist.
QueryThread::QueryThread(const QString& alias, const QString& tableFileName)
    : m_alias(alias), m_tableFileName(tableFileName), m_thread([this] { loop(); })
{
}

QueryThread::~QueryThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
        if (m_running)
            m_running->cancel();
    }
    m_wake.notify_all();
    m_thread.join();
}

void QueryThread::post(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void QueryThread::cancelAll()
{
    const std::lock_guard lock(m_mutex);
    m_jobs.clear();
    if (m_running)
        m_running->cancel();
}

void QueryThread::loop()
{
    // The connection belongs to this thread: it is made here, on the first job, and ends here.
    std::unique_ptr<QueryReader> reader;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            if (!reader)
                reader = std::make_unique<QueryReader>(m_alias, m_tableFileName);
            {
                // Reset and publish under one lock, so a cancel that sees this reader comes after
                // the reset and is not wiped out by it.
                const std::lock_guard lock(m_mutex);
                reader->resetCancel();
                m_running = reader.get();
            }
            job.run(*reader);
        } catch (const std::exception& error) {
            // A failed job does not end the thread; if the reader could not be made, the next job
            // tries again.
            if (job.failed)
                job.failed(QString::fromUtf8(error.what()));
        }
        const std::lock_guard lock(m_mutex);
        m_running = nullptr;
    }
}

} // namespace dataset
