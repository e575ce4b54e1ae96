#include "CompletionWait.h"

#include "link/ControllerLink.h"

#include <QEventLoop>

namespace vorix {

bool waitForCompletionByte(ControllerLink& link, QEventLoop*& innermost,
                           const std::function<bool()>& keepWaiting, bool restartAbandonedRead)
{
    QEventLoop loop;
    QEventLoop* const outer = innermost;
    innermost = &loop;
    bool arrived = false;
    const auto onArrived =
        QObject::connect(&link, &ControllerLink::completionArrived, &loop, [&arrived, &loop] {
            arrived = true;
            loop.quit();
        });
    const auto onLost = QObject::connect(&link, &ControllerLink::lineLost, &loop, &QEventLoop::quit);
    link.startCompletionRead();
    while (!arrived && keepWaiting() && !link.lineGone()) {
        if (!link.completionPending()) {
            if (!restartAbandonedRead)
                break;
            link.startCompletionRead();
            continue;
        }
        loop.exec();
    }
    QObject::disconnect(onArrived);
    QObject::disconnect(onLost);
    innermost = outer;
    return arrived;
}

}  // namespace vorix
