// The wait for the controller's one-byte answer that ends a move or a stored-program run, shared by
// whoever owns the stage (the window, the command-line runner).
#pragma once

#include <functional>

class QEventLoop;

namespace vorix {

class ControllerLink;

// Sleeps on events: the byte's arrival, the line's loss, or a wake from something dispatched meanwhile
// (Stop, Halt, Continue, Ctrl+C), after which keepWaiting() is asked again. `innermost` points at the
// wait under way while it runs (waits nest), so a wake is innermost->quit(). A read that a purge
// abandoned ends the wait, or with restartAbandonedRead is started again. True when the byte arrived.
bool waitForCompletionByte(ControllerLink& link, QEventLoop*& innermost,
                           const std::function<bool()>& keepWaiting, bool restartAbandonedRead);

}  // namespace vorix
