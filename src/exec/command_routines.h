#pragma once
// The command routines carried out inside the dispatch, grouped by the file that holds
// them. Each takes the line whose arguments are expanded and returns its result.
#include <cstdint>

#include "core/exec_result.h"

struct ScriptLine;
struct ScriptVar;

// assign_commands.cpp: = := += -= *= /=
ExecResult AssignLegacy(ScriptLine* line);
ExecResult AssignExpression(ScriptLine* line);
ExecResult AssignArithmetic(ScriptLine* line);

// string_commands.cpp: StringLeft ... StringGetPos
ExecResult StringCommand(ScriptLine* line);

// settings_commands.cpp: SetBatchLines ... FileEncoding, EnvGet, EnvSet, EnvUpdate, OutputDebug
ExecResult SettingsCommand(ScriptLine* line);

// text_library_commands.cpp: StringReplace, StringSplit, SplitPath, Sort, Random, FormatTime, Transform
ExecResult TextLibraryCommand(ScriptLine* line);

// ErrorLevel for commands that report success ("0") or failure ("1"), or a number.
void SetErrorLevel(bool failed);
void SetErrorLevelNumber(int64_t value);
