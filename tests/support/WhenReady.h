// Runs an action once a condition holds, looked at every 5 ms from the event loop: for tests that
// act while the program is inside a wait of its own (a move, a run). The look ends with `context`, so
// one that never fired cannot reach into a later test.
#pragma once

#include <QEventLoop>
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

// Runs the event loop until a condition holds, looked at every 5 ms, or `boundMs` has passed (a bound
// for a fault that keeps it from ever holding, not a measure of time); returns whether it holds. For
// tests without QTest's QTRY_ macros.
inline bool waitUntil(std::function<bool()> ready, int boundMs = 30000)
{
    if (ready())
        return true;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(boundMs);
    whenReady(&loop, ready, [&loop] { loop.quit(); });
    loop.exec();
    return ready();
}

}  // namespace vorix::test
