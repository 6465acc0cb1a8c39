#pragma once
// References inside argument texts: %name% in plain text, and the words, calls and word
// operators of expressions. Each reference is resolved to its variable once, at load time.
// Also the rule for legal variable and function names.
#include <cstddef>
#include <cstdint>

#include "core/exec_result.h"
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
// null for a line added by the loader itself. Both scanners append to arg.Refs (a list
// ending with an entry whose Position is null) and report failures with the argument
// text as detail.
ExecResult ScanPercentRefs(LineArg& arg, const uint8_t* marks);
// For an argument with HoldsExpression (forced-expression marker already dropped). May
// rewrite the text in place ("and"/"or") and change the argument's classification.
// `command` is the line's command (While keeps its expression).
ExecResult ScanExpression(LineArg& arg, const uint8_t* marks, CommandId command);

enum class NameKind : int { Silent = 0, Variable = 1, Function = 2 };
bool IsValidName(const wchar_t* name, size_t length, bool atRunTime, NameKind kind);

// The list of a plain-text argument (nullptr for a variable argument or no references).
inline ArgRef* ArgRefs(const LineArg& arg) {
    return arg.Kind == PlainTextArg ? static_cast<ArgRef*>(arg.Refs) : nullptr;
}
