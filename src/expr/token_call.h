#pragma once
// Calling a script function with parameter tokens from code that is not the evaluator's
// own call sequence: object methods and meta-functions, finalisers, and the callouts of
// regular expressions. The binding is that of a call in an expression: too few
// parameters refuse the call, ByRef parameters given a variable become its alias,
// omitted ones get their defaults, and a function already running has its locals saved
// around the call.
#include <cstddef>

#include "base/exec_result.h"

struct ExprToken;
struct ScriptFunc;

enum class TokenCallOutcome {
    NotCalled,  // too few parameters for the function (the result is empty)
    Finished,   // the body ran to its end
    Returned,   // the body ended with Return
    Failed,     // a run-time error or Exit: the thread is to end (see TakeRoutineFailure)
};

// `result` on entry: Scratch points at a 256-character buffer. On return it holds the
// function's value: a number, an object (counted), or text (in Scratch up to 255
// characters, else a malloc'd buffer handed over in HeapText). A built-in function is
// called through its routine when `count` is within its limits. `prepare`, when given, runs
// after the parameters are bound and before the body (it may set the function's locals).
using BeforeBody = void (*)(void* data);
TokenCallOutcome CallWithTokens(ScriptFunc* func, ExprToken* params[], int count, ExprToken& result,
                                BeforeBody prepare = nullptr, void* prepareData = nullptr);

// A built-in routine that ran a script function which failed or exited cannot return the
// failure through the built-in contract: it is noted here, and the evaluator ends the
// expression (and the thread) once the routine returns.
void NoteRoutineFailure(ExecResult failure);
// The noted failure, cleared; Ok when there is none.
ExecResult TakeRoutineFailure();
bool RoutineFailurePending();
