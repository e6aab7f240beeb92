#pragma once

#include <cstdio>
#include <cstdlib>

// A broken rule found by a fuzz target: says which, then aborts, so libFuzzer keeps the input as a
// crash and the run fails.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);                     \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
