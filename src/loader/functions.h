#pragma once
// User-defined functions: their records, parameters and defaults, the sorted function
// list, and the state of the definition being read.
#include <cstddef>
#include <cstdint>

#include "core/exec_result.h"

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

enum ScopeMode : uint8_t { ScopeUnset = 0, ScopeAssumeGlobal = 1, ScopeAssumeLocal = 2, ScopeAssumeStatic = 3 };

struct ScriptFunc {
    const wchar_t* Name = nullptr;
    void* Entry = nullptr;  // user function: first body line (ScriptLine*); built-in: its routine
    ParamDecl* Params = nullptr;
    uint32_t DeclaredParams = 0;
    uint32_t RequiredParams = 0;
    ScriptVar** Vars = nullptr;
    ScriptVar** RecentVars = nullptr;
    uint32_t VarTotal = 0;
    uint32_t VarCapacity = 0;
    uint32_t RecentVarCount = 0;
    uint32_t ActiveCalls = 0;
    ScriptFunc* Successor = nullptr;
    uint8_t ScopeMode = ScopeUnset;
    uint8_t BuiltIn = 0;

    ScriptLine* FirstLine() const { return static_cast<ScriptLine*>(Entry); }
};

// The function whose body is being read: from its header to the closing brace at depth 0.
struct FunctionDefinition {
    ScriptFunc* Func = nullptr;
    int BlockDepth = 0;           // braces open inside the definition
    bool BodyLinePending = false;  // the next line added is the body's first line
};
FunctionDefinition& CurrentDefinition();

// `header` is "Name(params)" with a trailing brace removed.
ExecResult StartFunctionDefinition(const wchar_t* header, size_t length);
void EndFunctionDefinition();

// Names longer than 253 characters are never found. A built-in function not yet in the
// list gets its record created on first lookup.
ScriptFunc* LookupFunction(const wchar_t* name, size_t length);
ScriptFunc* FirstFunction();  // in order of creation
