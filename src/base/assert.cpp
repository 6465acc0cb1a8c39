/*
 * Reports a failed assertion on stderr and aborts, compiled only where ZORBIN_ASSERTS is defined.
 */
#include "base/assert.h"

#if defined(ZORBIN_ASSERTS)
#include <cstdio>
#include <cstdlib>

void AssertionFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}
#endif
