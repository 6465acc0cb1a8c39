#pragma once
// The global ErrorLevel variable: created when loading ends, so that the executor and the
// commands reach it without a lookup by name.
#include <cstdint>

#include "base/exec_result.h"

struct ScriptVar;

// Finds or creates the global "ErrorLevel" and assigns it "0". Fail has been reported.
ExecResult InitErrorLevelVariable();
// The variable InitErrorLevelVariable set up; nullptr before.
ScriptVar* ErrorLevelVar();

// ErrorLevel for commands that report success ("0") or failure ("1"), or a number.
void SetErrorLevel(bool failed);
void SetErrorLevelNumber(int64_t value);
// ErrorLevel for commands that report a failure by a word or sentence.
void AssignErrorLevelText(const wchar_t* text);
