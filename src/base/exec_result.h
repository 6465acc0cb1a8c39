#pragma once
// The result every loading and execution step returns. A failure is reported once, where it
// is found; callers only pass the result on (ZRB_TRY), so dropping one is a compile error.
#include <cstdint>

enum class [[nodiscard]] ExecResult : uint8_t {
    Fail,           // reported; the thread (or the load) ends
    Ok,
    Fatal,          // reported as critical; the program is exiting
    BreakOut,       // Break: the innermost loop ends
    NextIteration,  // Continue: the innermost loop starts its next pass
    Returned,       // Return reached below the call that runs the subroutine
    Exited,         // Exit or ExitApp: the thread ends without a report
};

// The outcome of an IF-type line: whether its condition holds, or a failure that has been
// reported. Kept apart from ExecResult so that a condition is never mistaken for a signal.
enum class [[nodiscard]] CondResult : uint8_t { Fail, NotMet, Met };

// Passes anything but Ok on to the caller.
#define ZRB_TRY(expr)                                               \
    do {                                                            \
        if (ExecResult zrbTryResult_ = (expr); zrbTryResult_ != ExecResult::Ok) \
            return zrbTryResult_;                                   \
    } while (0)
