// The wait for the controller's one-byte answer that ends a move or a stored-program run, shared by
// whoever owns the stage (the window, the command-line runner).
#pragma once

#include <functional>
#include <optional>

class QEventLoop;

namespace vorix {

class ControllerLink;

// Sleeps on events: the byte's arrival, the line's loss, or a wake from something dispatched meanwhile
// (Stop, Halt, Continue, Ctrl+C), after which keepWaiting() is asked again. `innermost` points at the
// wait under way while it runs (waits nest), so a wake is innermost->quit(). A read that a purge
// abandoned ends the wait, or with restartAbandonedRead is started again. True when the byte arrived.
//
// With quitRequest, a wait that is ended by a request to quit the application (and not by a wake, which
// sets *woken before it quits the loop) holds that request in *quitRequest and goes on sleeping on
// events until it is over: the caller passes the request on once it has finished its work.
bool waitForCompletionByte(ControllerLink& link, QEventLoop*& innermost,
                           const std::function<bool()>& keepWaiting, bool restartAbandonedRead,
                           bool* woken = nullptr, std::optional<int>* quitRequest = nullptr);

}  // namespace vorix
