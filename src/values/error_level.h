#pragma once
// The global ErrorLevel variable: created when loading ends, so that the executor and the
// commands reach it without a lookup by name.
#include "core/exec_result.h"

struct ScriptVar;

// Finds or creates the global "ErrorLevel" and assigns it "0". Fail has been reported.
ExecResult InitErrorLevelVariable();
// The variable InitErrorLevelVariable set up; nullptr before.
ScriptVar* ErrorLevelVar();
