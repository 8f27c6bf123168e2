#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the next modal window from inside its own modal loop. If none appears within ten
// seconds (a loaded machine can stall for a while), it closes every modal window that shows
// from then on, so a late one fails the test instead of hanging it; answered() stays false.
class ModalAnswer
{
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
        if (m_deadline.hasExpired()) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isModal() && w->isVisible())
                    w->close();
        } else if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            m_timer.stop();
            m_answered = true;
            m_answer(modal);
        }
    }

    std::function<void(QWidget*)> m_answer;
    QTimer m_timer;
    QDeadlineTimer m_deadline{10000};
    bool m_answered = false;
};

namespace testsupport
{

// Answers for ModalAnswer: the ways a user leaves a message box.
inline std::function<void(QWidget*)> clickButton(QMessageBox::StandardButton which)
{
    return [which](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            if (QAbstractButton* button = box->button(which))
                button->click();
    };
}

inline void pressEscape(QWidget* modal)
{
    QTest::keyClick(modal, Qt::Key_Escape);
}

inline void closeWindow(QWidget* modal)
{
    modal->close();
}

} // namespace testsupport
