#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the next modal window that opens: runs answer on it from within its own modal loop.
// Call before the action that opens it; the answer must close the window.
inline void answerNextModal(std::function<void(QWidget*)> answer, int pollMs = 5)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start(pollMs);
}
