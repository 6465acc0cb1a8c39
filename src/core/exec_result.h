#pragma once
// The result every loading and execution step returns; callers only pass it on.
enum ExecResult : int {
    Fail = 0,
    Ok = 1,
    Fatal = 2,
    CondMet = 3,
    CondNotMet = 4,
    BreakOut = 5,
    NextIteration = 6,
    Returned = 7,
    Exited = 8,
};
