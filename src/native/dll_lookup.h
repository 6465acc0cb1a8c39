#pragma once
// Finding a function of a DLL by the name a script gives DllCall: "Module\Function" (the
// module by name or path) or a bare function name searched in the standard modules (user32,
// kernel32, comctl32, gdi32, in this order). A name not found as written is tried once more
// with "W" appended, so that scripts may name the Unicode form of a function without it.
#include <windows.h>

enum class DllLookup : int {
    Found = 0,
    ModuleMissing,    // the module named before the backslash could not be loaded
    FunctionMissing,  // no such function (or no such module, without mayLoad)
};

struct DllFunction {
    DllLookup Outcome = DllLookup::FunctionMissing;
    FARPROC Address = nullptr;
    // A module this lookup loaded for the call: the caller unloads it when the call is over.
    HMODULE LoadedModule = nullptr;
};

// Without `mayLoad` (the expression compiler's load-time use) only modules already in the
// process are searched and none is loaded.
DllFunction FindDllFunction(const wchar_t* name, bool mayLoad);
