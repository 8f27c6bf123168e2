#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the next modal window from inside its own modal loop. If none appears within two
// seconds, it closes every modal window so the test goes on, and answered() stays false.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    bool answered() const { return m_answered; }

private:
    void poll()
    {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            m_timer.stop();
            m_answered = true;
            m_answer(modal);
        } else if (m_deadline.hasExpired()) {
            m_timer.stop();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isModal() && w->isVisible())
                    w->close();
        }
    }

    std::function<void(QWidget*)> m_answer;
    QTimer m_timer;
    QDeadlineTimer m_deadline{2000};
    bool m_answered = false;
};
