#pragma once
// The command dispatch: the routine named in the line's row of the command table, called
// after the line's arguments have been expanded.
#include "base/exec_result.h"
#include "loader/command_table.h"
#include "loader/script_line.h"

// Runs an ordinary command line. Fail ends the thread; any other result lets execution go on.
inline ExecResult ExecuteCommand(ScriptLine* line) { return CommandRoutineOf(line->Command)(line); }

// Whether an IF-type line's condition holds (its arguments expanded); Fail after a report
// when the form cannot be evaluated.
inline CondResult EvaluateCondition(ScriptLine* line) { return ConditionRoutineOf(line->Command)(line); }
