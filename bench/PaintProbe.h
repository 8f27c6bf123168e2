#pragma once

// Times an action of the window until what it changes is painted.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace bench
{

// Waits in the event loop until a widget has finished a paint after which done(widget) holds.
class PaintProbe : public QObject
{
  public:
    PaintProbe()
    {
        qApp->installEventFilter(this);
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(30000);
        connect(&m_timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_waiting && watched->isWidgetType())
            QMetaObject::invokeMethod(
                this,
                [this, painted = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
                    if (m_waiting && painted && m_done(painted))
                        m_loop.quit();
                },
                Qt::QueuedConnection);
        return false;
    }

    // Milliseconds from the action, made from the event loop as a click's would be, until painted.
    // repaint is updated after the action, so that one that changes nothing (on an empty table)
    // still ends.
    double measure(const std::function<void()>& action, std::function<bool(QWidget* painted)> done,
                   QWidget* repaint = nullptr)
    {
        m_done = std::move(done);
        QElapsedTimer clock;
        clock.start();
        // Only paints after the action count: checks queued by earlier ones find it not waiting.
        QTimer::singleShot(0, this, [this, action, repaint = QPointer<QWidget>(repaint)] {
            action();
            m_waiting = true;
            if (repaint)
                repaint->update();
        });
        m_timeout.start();
        m_loop.exec();
        m_timeout.stop();
        m_waiting = false;
        return clock.nsecsElapsed() / 1e6;
    }

  private:
    std::function<bool(QWidget*)> m_done;
    bool m_waiting = false;
    QEventLoop m_loop;
    QTimer m_timeout;
};

} // namespace bench
