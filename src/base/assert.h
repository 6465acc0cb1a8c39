#pragma once
// Assertions for the debug build (ZORBIN_ASSERTS): a broken invariant stops the program at the
// point it is found instead of corrupting a script's data later. The release build checks
// nothing, so an assertion must never carry work the program needs.

#if defined(ZORBIN_ASSERTS)
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line);
#define ZRB_ASSERT(condition) ((condition) ? (void)0 : AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define ZRB_ASSERT(condition) ((void)0)
#endif
