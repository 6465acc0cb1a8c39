#pragma once
// Which variable a name denotes, global or local, under the scope rules of the function
// being defined (or running) and its declarations; variables are created on first use.
#include <cstddef>

#include "core/exec_result.h"

struct ScriptLine;
struct ScriptVar;

enum class ScopeRequest : int { Default = 0, GlobalOnly = 1, LocalIfFunction = 2, Any = 3 };

// Finds or creates the variable; nullptr after reporting ("Variable name too long.", the
// illegal-character message, "Out of memory.").
ScriptVar* ResolveVariable(const wchar_t* name, size_t length, ScopeRequest request = ScopeRequest::Default);
// Finds without creating; `isLocal` tells where it was found.
ScriptVar* LookupVariable(const wchar_t* name, size_t length, ScopeRequest request, bool* isLocal = nullptr);

// A Global, Local or Static line inside a function definition. `handled` is false when
// the line is not a declaration after all (e.g. "local := 5") and must be parsed as an
// ordinary line.
ExecResult ProcessDeclaration(wchar_t* line, size_t length, bool& handled);

// Run time: the variable named by an argument whose name is built from references.
ScriptVar* ResolveDynamicVar(ScriptLine* line, int argIndex);
