// Turns the program's "end at once with exit code -1" into an exception a test can catch.
#pragma once

#include "link/ProcessExit.h"

namespace vorix::test {

struct ProcessExitRequested {
    int code;
};

class ExitTrap {
public:
    ExitTrap() : previous_(setExitHandler([](int code) { throw ProcessExitRequested{code}; })) {}
    ~ExitTrap() { setExitHandler(previous_); }
    ExitTrap(const ExitTrap&) = delete;
    ExitTrap& operator=(const ExitTrap&) = delete;

private:
    ExitHandler previous_;
};

}  // namespace vorix::test
