#pragma once
// Expanding the arguments of the line about to run: %name% references, expression
// results, input and output variables. The results are the argument slots that commands
// read (ArgText, ArgVariable and the number helpers); all of a line's texts are written
// into one process-wide expansion buffer.
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"
#include "loader/command_table.h"

struct ScriptLine;
struct ScriptVar;
struct LineArg;
struct ExprToken;

constexpr int MaxArgSlots = MaxArgLimit;

// Expands the line's arguments into the slots. `valueToken` is passed to the evaluation of
// a Return line's expression (its number or object result goes there instead of into the
// text). `neededSize` (characters) is computed when negative; `argVars` are the line's
// argument variables when the caller already resolved them. Fail (and Exited from a
// function that exits) has been reported.
ExecResult PrepareArgs(ScriptLine* line, ExprToken* valueToken = nullptr, ptrdiff_t neededSize = -1,
                       ScriptVar** argVars = nullptr);

// The slots of the line expanded last. Indexes at or beyond the line's argument count give
// an empty text, no variable and the number 0.
const wchar_t* ArgText(int index);
ScriptVar* ArgVariable(int index);
size_t ArgLength(const ScriptLine* line, int index);
// The cached number of an ordinary input variable (for commands whose first argument is
// not an output variable), the literal converted at load time, or the text converted.
int64_t ArgToInteger(const ScriptLine* line, int index);
double ArgToFloat(const ScriptLine* line, int index);
// The integer an expression argument came to, when its text has not been asked for: the
// number itself, without its text formatted and read back. None otherwise.
const int64_t* ArgIntegerValue(int index);
// The integer a numeric literal argument was converted to at load time, or none.
const int64_t* ArgLiteral(const ScriptLine* line, int index);

// The variables of a line's arguments, resolving names built at run time (reported and
// Fail when such a name is invalid). Output and input variable parameters get their
// variable; other positions none.
ExecResult ResolveArgVars(ScriptLine* line, ScriptVar** vars);

// The variable a plain-text argument consists of when its whole text is one reference
// (%name%, or a bare name left by an expression that was just a variable); else none.
ScriptVar* SoleReferenceVar(const LineArg& arg);

// A plain-text argument's text with each reference replaced by the variable's text.
// ExpandedLengthBound is an upper bound in characters (terminator excluded); ExpandArgInto
// writes at most `capacity` characters plus a terminator and returns the length.
size_t ExpandedLengthBound(const LineArg& arg);
size_t ExpandArgInto(const LineArg& arg, wchar_t* out, size_t capacity);

// The expansion buffer and the slots belong to the line that is running. A thread launched
// while a command waits must not overwrite them: the launcher saves them around the new
// thread, which then makes a buffer of its own.
struct ArgSlotsBackup {
    const wchar_t* Texts[MaxArgSlots];
    ScriptVar* Vars[MaxArgSlots];
    size_t Lengths[MaxArgSlots];
    int64_t Integers[MaxArgSlots];
    uint32_t IntegerPending;
    int Count;
    wchar_t* Buffer;
    size_t BufferSize;
};
void SaveArgSlots(ArgSlotsBackup& backup);
void RestoreArgSlots(ArgSlotsBackup& backup);
