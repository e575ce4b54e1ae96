// What the fuzz targets use to state what must hold for every input. A broken promise names itself on
// standard error and ends the run as a crash, so libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>

#define FUZZ_REQUIRE(condition)                                                                 \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: does not hold: %s\n", __FILE__, __LINE__, #condition); \
            __builtin_trap();                                                                   \
        }                                                                                       \
    } while (false)
