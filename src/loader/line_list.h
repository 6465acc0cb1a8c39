#pragma once
// The script's line list: appending lines built by the loader.
#include "core/exec_result.h"
#include "loader/command_table.h"

struct ScriptLine;

// A new line with the given command and argument texts, linked after the last line, with
// the loader's current source position. Labels waiting for a line point at it unless
// `labelsMayPoint` is false (the Return that ends the auto-execute section).
ExecResult AppendRawLine(CommandId command, const wchar_t* const* argTexts, int argCount,
                         ScriptLine** made = nullptr, bool labelsMayPoint = true);

// A line without arguments (Exit, Return, "{", "}", Else).
inline ExecResult AppendFixedLine(CommandId command, bool labelsMayPoint = true) {
    return AppendRawLine(command, nullptr, 0, nullptr, labelsMayPoint);
}

// An IfExpression line for `#If`: built like any line, then taken out of the list again
// (waiting labels keep waiting, the line count is restored).
ExecResult MakeDetachedIfExpressionLine(const wchar_t* expression, size_t length, ScriptLine** made);
