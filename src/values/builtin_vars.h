#pragma once
// The names that denote built-in variables: read-only variables whose text a routine
// produces on demand (A_ names and a few others), and the clipboard variables. The
// variable lists (loader/scopes) ask here what kind of record a new name becomes and
// which names are always global.
#include <cstddef>

#include "values/script_var.h"

struct BuiltInVarInfo {
    VarKind Kind = KindNormal;
    BuiltInGetter Getter = nullptr;  // for KindBuiltIn
};

// What a new variable of this name is (any case): KindClipboard for Clipboard,
// KindClipboardAll for ClipboardAll, KindBuiltIn with its getter for a name of the
// built-in table, KindNormal for everything else (names over 253 characters included).
BuiltInVarInfo LookupBuiltInVar(const wchar_t* name, size_t length);

// The names that are always global and may be neither parameters nor declared: the
// built-in table's, Clipboard, ClipboardAll and ErrorLevel (an ordinary variable that
// commands share with every function).
bool IsBuiltInVariableName(const wchar_t* name, size_t length);

// The name of built-in table row `index` (in name order), or nullptr past the last row;
// for the manual's list of variables.
const wchar_t* BuiltInVariableNameAt(size_t index);

// The loop index variable (A_Index), whose value a command may take as the thread's number
// instead of parsing the text it formats.
bool IsLoopIndexVar(const ScriptVar& var);
