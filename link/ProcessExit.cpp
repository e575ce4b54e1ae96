#include "ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace vorix {

namespace {
ExitHandler& handler()
{
    static ExitHandler current;
    return current;
}
std::map<int, ExitRescue>& rescues()
{
    static std::map<int, ExitRescue> registered;
    return registered;
}
}  // namespace

int addExitRescue(ExitRescue rescue)
{
    static int lastToken = 0;
    rescues().emplace(++lastToken, std::move(rescue));
    return lastToken;
}

void removeExitRescue(int token)
{
    rescues().erase(token);
}

ExitHandler setExitHandler(ExitHandler next)
{
    return std::exchange(handler(), std::move(next));
}

void exitProcess(int code)
{
    // Taken out first: a rescue that fails the same way again must not run twice.
    for (auto& [token, rescue] : std::exchange(rescues(), {}))
        rescue();
    if (handler())
        handler()(code);
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vorix
