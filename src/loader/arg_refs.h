#pragma once
// References inside argument texts: %name% in plain text, and the words, calls and word
// operators of expressions. Each reference is resolved to its variable once, at load time.
// Also the rule for legal variable and function names.
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"
#include "loader/script_line.h"

struct ArgRef {
    wchar_t* Position = nullptr;  // where the reference starts in the argument's text; none ends a list
    void* Target = nullptr;       // the ScriptVar; for a call, the ScriptFunc once blocks are prepared
    uint8_t CallsFunction = 0;
    uint8_t ActualParams = 0;     // set by the expression compiler
    uint16_t RefLength = 0;       // characters covered in the text
};

constexpr int MaxArgRefs = 512;
constexpr size_t MaxVarNameLength = 253;

// `marks` runs parallel to arg.Text (1 = produced by an escape sequence, literal), or is
// null for a line added by the loader itself. arg.Text must already be the argument's
// permanent text: references point into it. Both scanners append to arg.Refs (a list in
// the permanent arena ending with an entry whose Position is null; none while empty) and
// report failures with the argument text as detail. Variables named by references are
// found or created under the scope rules (loader/scopes).
ExecResult ScanPercentRefs(LineArg& arg, const uint8_t* marks);
// For an argument with HoldsExpression (forced-expression marker already dropped). May
// rewrite the text in place ("and" becomes "&& ", "or" "||") and change the argument's
// classification: a pure number is no expression; a text that is just one variable name
// becomes a plain reference to it (HoldsExpression cleared, the one reference kept); a
// text without operator characters whose first reference is a %name% part becomes an
// input variable named at run time (Kind ReadVarArg, Text and Refs kept). Neither
// change is made for `While`, whose condition stays an expression.
// `command` is the line's command.
ExecResult ScanExpression(LineArg& arg, const uint8_t* marks, CommandId command);

enum class NameKind : int { Silent = 0, Variable = 1, Function = 2 };
// Letters, digits, "_", "$", "#", "@" and any character from code 128 up; not empty.
// With a kind, an illegal character is reported ("The following variable name contains
// an illegal character: ...", with the run-time suffix when atRunTime).
bool IsValidName(const wchar_t* name, size_t length, bool atRunTime, NameKind kind);

// A variable argument whose name is built at run time from its references: it keeps its
// text and reference list, and ResolveDynamicVar (loader/scopes) finds the variable.
// (A variable parameter holding %name% parts stays a PlainTextArg instead.)
inline bool IsDynamicVarArg(const LineArg& arg) { return arg.Kind != PlainTextArg && arg.Length != 0; }

// The reference list of an argument (nullptr for a variable argument named at load time
// or no references).
inline ArgRef* ArgRefs(const LineArg& arg) {
    return arg.Kind == PlainTextArg || IsDynamicVarArg(arg) ? static_cast<ArgRef*>(arg.Refs) : nullptr;
}
