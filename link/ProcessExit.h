// Ending the program at once, for the link failures the user cannot repair (exit code -1).
// Tests install a handler that throws instead, so they can watch the path without losing the process.
#pragma once

#include <functional>

namespace vorix {

using ExitHandler = std::function<void(int code)>;

// Replaces the handler; returns the previous one. The default flushes output and ends the process.
ExitHandler setExitHandler(ExitHandler handler);

// Work the user would lose when the program ends at once (an unsaved list, say) registers a rescue,
// which runs before the end; the token removes it again. A rescue must not end the program itself.
using ExitRescue = std::function<void()>;
int addExitRescue(ExitRescue rescue);
void removeExitRescue(int token);

// Runs the rescues, then the handler.
[[noreturn]] void exitProcess(int code);

}  // namespace vorix
