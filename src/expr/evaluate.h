#pragma once
// Evaluating a line's compiled expression arguments, and the result-holder side of
// function calls that the line executor uses for Return.
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"

struct ScriptLine;
struct ScriptVar;
struct ExprToken;

// Evaluates argument `argIndex` of `line`. The result text is written at `cursor` inside the
// expansion buffer (`bufferBase`, `bufferSize` characters), which then advances past the
// text and its terminator; when it does not fit, the buffer is replaced by a larger heap
// block holding everything written so far (base, size and cursor change; the caller moves
// its pointers into the old block). `extraSpace` characters are kept free after it for the
// arguments still to come. For a := line the result goes straight into the output variable
// (`argVars[0]`); for an IF expression or While line the text is "1" or "". When a value
// token is given (Return lines), a number or object result is handed back in it instead.
// With ValueWanted::Integer only an integer result goes into the value token (its Symbol
// then TokInteger); any other result is text as without a token.
// Returns the text, or null after reporting (Fail or Exited in `result`).
enum class ValueWanted : uint8_t { Any, Integer };
wchar_t* EvaluateExpression(ScriptLine* line, int argIndex, ExecResult& result, ExprToken* valueToken,
                            wchar_t*& cursor, wchar_t*& bufferBase, size_t& bufferSize, ScriptVar** argVars,
                            size_t extraSpace, ValueWanted wanted = ValueWanted::Any);

// A function's result holder before its body runs: the empty string.
void InitResultHolder(ExprToken& holder);
// Return with a holder: a lone ordinary variable gives its value in its own form, anything
// else the expanded text of the first argument (the line's arguments are expanded). Fail
// has been reported.
ExecResult StoreReturnValue(ExprToken& holder, ScriptLine* line);
