/*
 * Caches the global ErrorLevel variable so that later writes need no lookup; the setters do
 * nothing while the pointer is null.
 */
#include "values/error_level.h"

#include "names/scopes.h"
#include "values/script_var.h"

namespace {

ScriptVar* g_errorLevel = nullptr;

}  // namespace

ExecResult InitErrorLevelVariable() {
    ScriptVar* var = ResolveVariable(L"ErrorLevel", 10, ScopeRequest::GlobalOnly);
    if (!var) return ExecResult::Fail;
    // Stored before the first assignment, so the pointer stays set even when assigning "0" fails.
    g_errorLevel = var;
    return var->AssignText(L"0", 1);
}

ScriptVar* ErrorLevelVar() { return g_errorLevel; }

// A failed assignment here has been reported already; the command's own result stands.
void SetErrorLevel(bool failed) {
    if (ScriptVar* var = ErrorLevelVar()) (void)var->AssignText(failed ? L"1" : L"0", 1);
}

void SetErrorLevelNumber(int64_t value) {
    if (ScriptVar* var = ErrorLevelVar()) (void)var->AssignInteger(value);
}

void AssignErrorLevelText(const wchar_t* text) {
    if (ScriptVar* var = ErrorLevelVar()) (void)var->AssignText(text);
}
