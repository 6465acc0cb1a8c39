#pragma once
// The command dispatch: one selection on the line's command id, after its arguments have
// been expanded, and the evaluation of the IF-type lines.
#include "core/exec_result.h"

struct ScriptLine;

// Runs an ordinary command line. Fail ends the thread; any other result lets execution go on.
ExecResult ExecuteCommand(ScriptLine* line);

// CondMet or CondNotMet for an IF-type line (its arguments expanded); Fail after a report
// when the form cannot be evaluated.
ExecResult EvaluateCondition(ScriptLine* line);
