#include "expr/expr_compiler.h"

// Placeholder until the expression compiler lands here; arguments stay uncompiled.
ExecResult CompileExpressionArg(ScriptLine&, LineArg&) { return Ok; }
