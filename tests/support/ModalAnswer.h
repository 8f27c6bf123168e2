#pragma once

// Answers the next modal window from a timer, the way a user would, while the code under test
// waits in its exec().

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs answer on the first modal widget that shows within timeoutMs. Returns a flag that
// tells afterwards whether a modal widget showed at all.
inline std::shared_ptr<bool> whenModalShows(std::function<void(QWidget*)> answer, int timeoutMs = 5000)
{
    auto shown = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer), clock, shown, timeoutMs] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            *shown = true;
            answer(modal);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
    return shown;
}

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

}  // namespace testsupport
