#pragma once
// User-defined functions: their records, parameters and defaults, the sorted function
// list, and the state of the definition being read. Built-in functions get a record of
// the same kind on first lookup (expr/builtin_functions).
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"

struct ScriptLine;
struct ScriptVar;

struct ParamDecl {
    ScriptVar* Var = nullptr;
    uint8_t PassByRef = 0;
    uint8_t DefaultKind = 0;  // 0 none, 1 text, 2 integer, 3 float
    union {
        const wchar_t* Text;
        int64_t Integer;
        double Float;
    } Default = {nullptr};
};

enum ParamDefaultKind : uint8_t { DefaultNone = 0, DefaultText = 1, DefaultInteger = 2, DefaultFloat = 3 };

enum ScopeMode : uint8_t { ScopeUnset = 0, ScopeAssumeGlobal = 1, ScopeAssumeLocal = 2, ScopeAssumeStatic = 3 };

struct ScriptFunc {
    const wchar_t* Name = nullptr;
    void* Entry = nullptr;  // user function: first body line (ScriptLine*); built-in: its routine
    ParamDecl* Params = nullptr;
    uint32_t DeclaredParams = 0;  // built-in: most parameters
    uint32_t RequiredParams = 0;  // built-in: fewest parameters
    ScriptVar** Vars = nullptr;   // locals, sorted by name (heap array owned by the scope lists)
    ScriptVar** RecentVars = nullptr;
    uint32_t VarTotal = 0;
    uint32_t VarCapacity = 0;
    uint32_t RecentVarCount = 0;
    uint32_t ActiveCalls = 0;
    ScriptFunc* Successor = nullptr;  // next function in order of creation
    uint8_t ScopeMode = ScopeUnset;
    uint8_t BuiltIn = 0;

    ScriptLine* FirstLine() const { return static_cast<ScriptLine*>(Entry); }
};

constexpr uint32_t MaxParams = 255;
constexpr size_t MaxFunctionNameLength = 253;

// The function whose body is being read: from its header to the closing brace at depth 0.
// Line construction keeps BlockDepth and BodyLinePending, sets the body's first line
// (Entry) and fixes an unset ScopeMode to assume-local when that line is added.
struct FunctionDefinition {
    ScriptFunc* Func = nullptr;
    int BlockDepth = 0;            // braces open inside the definition
    bool BodyLinePending = false;  // the next line added is the body's first line
};
FunctionDefinition& CurrentDefinition();
inline bool InFunctionDefinition() { return CurrentDefinition().Func != nullptr; }

// `header` is "Name(params)" with a trailing brace removed. Creates the function (or
// turns a built-in record of that name into it), its parameters as locals with their
// defaults, and makes it the function being defined. Fail after reporting.
ExecResult StartFunctionDefinition(const wchar_t* header, size_t length);
void EndFunctionDefinition();

// Names longer than 253 characters are never found. A built-in function not yet in the
// list gets its record created on first lookup. With `insertPosition`: where a function
// of that name would go in the sorted list (-1 when found).
ScriptFunc* LookupFunction(const wchar_t* name, size_t length);
ScriptFunc* LookupFunction(const wchar_t* name, size_t length, int* insertPosition);
// A new record at `position` of the sorted list (as LookupFunction gave it; checked, -1
// to search). nullptr after reporting "Function name too long." (254 characters or
// more), the illegal-character message (user functions) or "Out of memory.".
ScriptFunc* CreateFunction(const wchar_t* name, size_t length, bool isBuiltIn, int position);

ScriptFunc* FirstFunction();  // in order of creation
uint32_t FunctionCount();

// The function whose locals names resolve to: while loading, the one being defined;
// once the script runs, the current thread's, as told by the source the scheduler
// installs (none installed: no function, every name global).
// The setter returns the source it replaces.
using RunningFuncSource = ScriptFunc* (*)();
ScriptFunc* ActiveFunc();
RunningFuncSource SetRunningFuncSource(RunningFuncSource source);
