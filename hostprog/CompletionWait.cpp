#include "CompletionWait.h"

#include "link/ControllerLink.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace vorix {

bool waitForCompletionByte(ControllerLink& link, QEventLoop*& innermost,
                           const std::function<bool()>& keepWaiting, bool restartAbandonedRead, bool* woken,
                           std::optional<int>* quitRequest)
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
    auto waiting = [&] { return !arrived && keepWaiting() && !link.lineGone(); };
    while (waiting()) {
        if (!link.completionPending()) {
            if (!restartAbandonedRead)
                break;
            link.startCompletionRead();
            continue;
        }
        if (quitRequest && *quitRequest) {
            // Once the application has been asked to quit, every event loop ends as soon as it
            // starts: sleep on events without one until the wait is over.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        if (woken)
            *woken = false;
        const int code = loop.exec();
        // The byte, a wake and a lost line end the loop on purpose; a loop that ends otherwise while
        // the wait goes on was ended by a request to quit.
        if (quitRequest && !(woken && *woken) && waiting() && link.completionPending())
            *quitRequest = code;
    }
    QObject::disconnect(onArrived);
    QObject::disconnect(onLost);
    innermost = outer;
    return arrived;
}

}  // namespace vorix
