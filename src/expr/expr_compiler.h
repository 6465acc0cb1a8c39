#pragma once
// Compiling expression arguments: each argument that holds an expression is turned once,
// at load time, into the postfix array that the evaluator runs.
#include "base/exec_result.h"
#include "loader/script_line.h"

// Compiles `arg` (an argument of `line` with HoldsExpression) into arg.Compiled. The
// function-call references of the argument are already resolved. Fail has been reported
// on `line`.
ExecResult CompileExpressionArg(ScriptLine& line, LineArg& arg);
