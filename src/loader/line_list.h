#pragma once
// The script's line list: lines in source order, linked both ways, appended in constant
// time at the end (ScriptContext's FirstLine, LastLine and LineCount).
#include <cstddef>

#include "base/exec_result.h"
#include "loader/command_table.h"

struct ScriptLine;

// Links `line` after the last line (or makes it the first) and makes it the line that
// load-time errors are attributed to (PendingErrorLine). Counting it and pointing
// waiting labels at it is AppendLine's business.
void LinkLine(ScriptLine* line);

// A line without arguments (Exit, Return, "{", "}", Else) through AppendLine. Without
// `labelsMayPoint`, labels waiting for a line keep waiting (the Return that ends the
// auto-execute section).
ExecResult AppendFixedLine(CommandId command, bool labelsMayPoint = true);

// An IfExpression line for `#If`, built like any line but kept out of the list: no
// label points at it and it is not counted.
ExecResult MakeDetachedIfExpressionLine(const wchar_t* expression, size_t length, ScriptLine** made);
