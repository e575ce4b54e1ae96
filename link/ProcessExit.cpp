#include "ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vorix {

namespace {
ExitHandler& handler()
{
    static ExitHandler current;
    return current;
}
}  // namespace

ExitHandler setExitHandler(ExitHandler next)
{
    return std::exchange(handler(), std::move(next));
}

void exitProcess(int code)
{
    if (handler())
        handler()(code);
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vorix
