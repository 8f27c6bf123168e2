#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace dataset
{

class QueryReader;

// A thread with a query reader of its own that runs jobs one after another. A job that waits
// can be dropped and the running one called off, so that only the latest question is answered.
class QueryThread
{
  public:
    struct Job {
        std::function<void(QueryReader&)> run;
        std::function<void(const QString& error)> failed; // also on this thread
    };

    QueryThread(const QString& alias, const QString& tableFileName);
    ~QueryThread(); // calls off what runs and waits for the thread
    QueryThread(const QueryThread&) = delete;
    QueryThread& operator=(const QueryThread&) = delete;

    void post(Job job);
    // Drops the jobs that wait and calls off the one that runs.
    void cancelAll();

  private:
    void loop();

    QString m_alias;
    QString m_tableFileName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    QueryReader* m_running = nullptr; // the reader while a job runs
    std::thread m_thread;
};

} // namespace dataset
