#include "values/error_level.h"

#include "loader/scopes.h"
#include "values/script_var.h"

namespace {

ScriptVar* g_errorLevel = nullptr;

}  // namespace

ExecResult InitErrorLevelVariable() {
    ScriptVar* var = ResolveVariable(L"ErrorLevel", 10, ScopeRequest::GlobalOnly);
    if (!var) return Fail;
    g_errorLevel = var;
    return var->AssignText(L"0", 1);
}

ScriptVar* ErrorLevelVar() { return g_errorLevel; }
