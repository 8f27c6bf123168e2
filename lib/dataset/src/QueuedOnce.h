#pragma once

#include <QObject>

#include <functional>

namespace dataset
{

// An update that runs once at the next turn of the event loop, however often it is asked for
// before then: one handler may move a table thousands of times, and whatever shows the moves is
// only seen once the loop runs. It runs only while its context object lives.
class QueuedOnce
{
  public:
    QueuedOnce(QObject* context, std::function<void()> update) : m_context(context), m_update(std::move(update)) {}
    QueuedOnce(const QueuedOnce&) = delete;
    QueuedOnce& operator=(const QueuedOnce&) = delete;

    void request()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                if (m_pending)
                    runNow();
            },
            Qt::QueuedConnection);
    }

    // Runs the update at once; a request still queued then finds nothing left to do.
    void runNow()
    {
        m_pending = false;
        m_update();
    }

  private:
    QObject* m_context;
    std::function<void()> m_update;
    bool m_pending = false;
};

} // namespace dataset
