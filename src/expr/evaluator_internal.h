#pragma once
// The state of one expression evaluation, shared by the main loop (evaluate_expression)
// and the function calls (function_call).
#include <cstdint>

#include "base/exec_result.h"
#include "expr/expr_token.h"
#include "expr/temp_storage.h"
#include "loader/command_table.h"

struct ParamDecl;
struct ScriptLine;
struct ScriptVar;

struct Evaluation {
    Evaluation(wchar_t* tail, size_t tailChars) : Temps(tail, tailChars) {}

    ScriptLine* Line = nullptr;
    CommandId Command = 0;
    const ExprToken* Code = nullptr;  // the compiled array; never written
    int End = 0;                      // index of its OpEnd
    ExprToken* Slots = nullptr;       // one per compiled token: the token's copy or its result
    ExprToken** Stack = nullptr;      // the value stack
    int Top = 0;                      // entries on the value stack
    ScriptVar* Output = nullptr;      // a := line's target variable
    bool OutputAssigned = false;      // the result already went into Output
    bool HasObjects = false;          // some slot may hold a counted object reference
    ExecResult Failure = ExecResult::Ok;          // Fail or Exited once the thread is to end
    bool EndEmpty = false;            // the whole expression ends with an empty result
    TempStorage Temps;
    wchar_t Scratch[ScratchBufferChars];

    ExprToken* Pop() { return Stack[--Top]; }
    void Push(ExprToken* token) { Stack[Top++] = token; }
    int IndexOf(const ExprToken* compiled) const { return int(compiled - Code); }

    // Reports "Out of memory.  The current thread will exit." and ends the evaluation.
    void OutOfMemory();
};

// Whether `text` points into the variable's own buffer (assigning it would read freed memory
// or copy over itself).
bool LiesInBuffer(const ScriptVar& var, const wchar_t* text);

// Sets a token to the empty quoted string.
inline void SetEmpty(ExprToken& token) {
    token.Symbol = TokString;
    token.Text = L"";
    token.Aux = 0;
}

// Text of `chars` characters copied into the evaluation's temporaries, or null after
// reporting.
const wchar_t* CopyToTemp(Evaluation& ev, const wchar_t* text, size_t chars);

// A ByRef parameter that was an alias in an earlier call becomes an ordinary variable.
void MakePlain(ScriptVar& var);

// The OpCall at `ip`. On return `result` is the token to push (it may carry a Link), or
// null when nothing is pushed; `next` is where evaluation continues. False when the
// evaluation ends (ev.Failure or ev.EndEmpty set).
bool CallFunction(Evaluation& ev, int ip, ExprToken*& result, int& next);

// Gives a parameter the call did not pass its declared default.
ExecResult AssignParamDefault(const ParamDecl& param);
// Releases what a token holding a caller's value owns (an object reference, heap text) and
// leaves it an empty text token.
void DropHolder(ExprToken& holder);
