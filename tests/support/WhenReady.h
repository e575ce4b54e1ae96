// Runs an action once a condition holds, looked at every 5 ms from the event loop: for tests that
// act while the program is inside a wait of its own (a move, a run). The look ends with `context`, so
// one that never fired cannot reach into a later test.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace vorix::test {

inline void whenReady(QObject* context, std::function<bool()> ready, std::function<void()> action)
{
    auto* timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), action = std::move(action)] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

}  // namespace vorix::test
