#pragma once
// Calling a script function from the program itself (message monitors, Sort's comparison
// function, and later callbacks and GUI events) with integer or text arguments, the way an
// expression's call would.
#include <cstdint>

#include "base/exec_result.h"

struct ScriptFunc;

struct NativeCallResult {
    ExecResult Outcome = ExecResult::Ok;  // Fail or Exited when the body ended that way
    bool HasValue = false;    // the function returned something other than an empty text
    int64_t Value = 0;        // that value as an integer
    double Number = 0.0;      // that value as a number, fractions kept (text read as a float)
};

// One argument: a text when Text is set, otherwise the integer.
struct NativeArg {
    const wchar_t* Text = nullptr;
    int64_t Integer = 0;
};

// Binds the first `count` arguments to the declared parameters (the rest take their
// defaults), backs up the locals of an active earlier call, runs the body and restores.
NativeCallResult CallFunctionWithArgs(ScriptFunc* func, const NativeArg* args, int count);

// Binds the first `count` integers to the declared parameters (the rest take their
// defaults), backs up the locals of an active earlier call, runs the body and restores.
NativeCallResult CallFunctionWithIntegers(ScriptFunc* func, const int64_t* args, int count);
