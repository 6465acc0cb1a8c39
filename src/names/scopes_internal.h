#pragma once
// Shared by the files of the scopes module (arg_refs, functions, var_lists, scopes,
// declarations); not part of the loader's interface.
#include <cstddef>
#include <cstdint>

#include "base/chars.h"
#include "base/exec_result.h"
#include "loader/arg_refs.h"

struct ScriptFunc;
struct ScriptVar;

namespace scopes {

// One scope's lists, viewed through references so that the same code serves the global
// lists and each function's.
struct VarList {
    ScriptVar**& Vars;
    ScriptVar**& RecentVars;
    uint32_t& VarTotal;
    uint32_t& VarCapacity;
    uint32_t& RecentVarCount;
    uint32_t FirstCapacity;  // the first growth: 100 for a function, 1,000 for the globals
};

VarList GlobalList();
VarList LocalList(ScriptFunc& func);

struct ListSearch {
    ScriptVar* Var = nullptr;
    int Position = -1;  // not found: insertion index in RecentVars when it exists, else in Vars
};
ListSearch SearchList(const VarList& list, const wchar_t* name, size_t length);
// Whether `position` is where `name` belongs among the entries new variables go to.
bool IsInsertPosition(const VarList& list, const wchar_t* name, size_t length, int position);
// Inserts at a position from SearchList; Fail after reporting "Out of memory.".
ExecResult InsertIntoList(const VarList& list, ScriptVar* var, int position);
// Frees the list's arrays and empties it.
void ReleaseList(const VarList& list);

// Load time or run time (the script has started).
bool AtRunTime();
// Reports through the load-time reporter, or once the script runs on the line being
// executed (or the one ResolveDynamicVar works for); always Fail.
ExecResult ReportScopeError(const wchar_t* message, const wchar_t* detail, bool atRunTime);

// The illegal-character report of IsValidName (also used for an empty name, which
// IsValidName refuses without a report).
ExecResult ReportIllegalName(const wchar_t* name, size_t length, bool atRunTime, NameKind kind);

// A character allowed in variable and function names.
inline bool IsNameChar(wchar_t c) {
    return c >= 128 || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'_' || c == L'$' || c == L'#' || c == L'@';
}
// s[0..n) is `word` (ASCII letters without case).
bool EqualsWordNoCase(const wchar_t* s, size_t n, const wchar_t* word);

// The escape sequences of quoted texts: a b f n r t v become control characters; any
// other character stands for itself.
wchar_t TranslateEscape(wchar_t c);

bool IsParameterOf(const ScriptFunc& func, const ScriptVar* var);

// The declaration list of the function being defined: variables whose declaration flips
// the function's default scope, found by name.
ScriptVar* FindFlippedDeclaration(const wchar_t* name, size_t length);
void ResetDeclarations();

void ResetFunctionList();

}  // namespace scopes
