#pragma once
// The names that denote built-in variables: read-only variables whose text a routine
// produces on demand (A_ names and a few others), and the clipboard variables. The modules
// that own the values register the variables; this module keeps the register. The
// variable lists (names/scopes) ask here what kind of record a new name becomes and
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

// A built-in variable: its name as scripts write it (any case matches) and the getter that
// produces its text (values/builtin_var_text.h has the helpers getters share).
struct BuiltInVarRow {
    const wchar_t* Name;
    BuiltInGetter Getter;
};

// The module that owns a value registers its variables in its Register...Variables
// function, which start-up calls before the script is loaded. A name registered again gets
// the new getter (a placeholder answered here until its owner exists is replaced that way).
void RegisterBuiltInVars(const BuiltInVarRow* rows, size_t count);
template <size_t N>
void RegisterBuiltInVars(const BuiltInVarRow (&rows)[N]) { RegisterBuiltInVars(rows, N); }

// The name of registered variable `index` (in name order), or nullptr past the last one; for
// the manual's list of variables.
const wchar_t* BuiltInVariableNameAt(size_t index);

// Whether a variable is the built-in A_Index, whose number callers may take from the
// thread instead of its text.
bool IsLoopIndexName(const ScriptVar* var);
