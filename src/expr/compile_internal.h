#pragma once
// Shared by the two stages of the expression compiler: the tokeniser, which turns an
// argument's text and reference list into an infix array, and the conversion to postfix.
#include <cstdint>

#include "base/exec_result.h"
#include "expr/expr_token.h"
#include "loader/arg_refs.h"
#include "loader/script_line.h"

constexpr int MaxInfixTokens = 511;    // OpEnd makes the 512th
constexpr int MaxPostfixTokens = 512;  // OpEnd included

struct InfixToken {
    ExprToken Token;            // Symbol and value; Link is not used in the infix array
    const wchar_t* Where;       // where the token starts in the argument's text
};

// The infix array of `arg` (OpEnd last, `count` includes it). Fail has been reported on
// `line`. Function-call references must already name their functions.
ExecResult TokenizeExpression(ScriptLine& line, LineArg& arg, InfixToken* infix, int& count);

// A call record made by the compiler (object access, the regular-expression operator):
// `where` is the text position error details start from. None after reporting.
ArgRef* NewCallRecord(ScriptLine& line, const wchar_t* where, ScriptFunc* target, uint8_t count);

// "DllCall" and "RegExMatch" are recognised by name; the built-in table owns the records.
bool IsFunctionNamed(const ScriptFunc* func, const wchar_t* name);
