#pragma once
// Transform, OutputVar, SubCommand, Value1, Value2: one value computed from the expanded
// argument texts. The dispatcher assigns the TransformValue to the output variable (and
// commits it to the clipboard when that variable is Clipboard).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/exec_result.h"

struct ScriptLine;

// Sub-command numbers; any word not listed is TransformUnknown, which empties the output.
enum TransformCommand : int {
    TransformUnknown = 0,
    TransformAsc = 1,
    TransformChr = 2,
    TransformDeref = 3,
    TransformHtml = 5,
    TransformMod = 6,
    TransformPow = 7,
    TransformExp = 8,
    TransformSqrt = 9,
    TransformLog = 10,
    TransformLn = 11,
    TransformRound = 12,
    TransformCeil = 13,
    TransformFloor = 14,
    TransformAbs = 15,
    TransformSin = 16,
    TransformCos = 17,
    TransformTan = 18,
    TransformASin = 19,
    TransformACos = 20,
    TransformATan = 21,
    TransformBitAnd = 22,
    TransformBitOr = 23,
    TransformBitXOr = 24,
    TransformBitNot = 25,
    TransformBitShiftLeft = 26,
    TransformBitShiftRight = 27,
    TransformToCodePage = 28,
    TransformFromCodePage = 29,
};

// The sub-command named by word, any case.
TransformCommand TransformCommandOf(std::wstring_view word);

// What the output variable receives.
struct TransformValue {
    enum class ValueKind : uint8_t {
        Empty,    // the variable is emptied
        Text,     // Text
        Integer,  // Integer, as a 64-bit integer
        Float,    // Float, formatted by the thread's float format when read as text
        Bytes,    // Bytes (ToCodePage): the converted bytes, not text
    };
    ValueKind Kind = ValueKind::Empty;
    std::wstring Text;
    std::string Bytes;
    int64_t Integer = 0;
    double Float = 0.0;
};

// Deref's variable references: appends to `out` the text of the variable named `name`
// (found local, then global, in the current function's scope, or created): an ordinary
// variable's contents with the environment fallback, the clipboard's text, a built-in
// variable's value. Returns Fail after reporting when the variable cannot be made.
using DerefVariableFunc = ExecResult (*)(std::wstring_view name, std::wstring& out, void* context);

struct DerefSyntax {
    wchar_t EscapeChar = L'`';
    wchar_t DerefChar = L'%';
    DerefVariableFunc VariableText = nullptr;  // unset: references insert nothing
    void* Context = nullptr;
};

// Escape sequences (a b f n r t v, any other character stands for itself) and %name%
// references expanded. A reference with no name inserts nothing; a dereference character
// with no closing one is kept with the rest of the text as written, and so is an escape
// character at the very end.
ExecResult DerefText(std::wstring_view text, const DerefSyntax& syntax, std::wstring& out);

// HTML escaping: flags bit 1 names the Latin-1 and Windows-1252 characters by their entity
// names, bit 2 writes every other character from 128 up as "&#n;".
std::wstring HtmlEscape(std::wstring_view text, int flags);

// Transform with its texts; subCommand is the word itself. Fail only from Deref.
ExecResult Transform(std::wstring_view subCommand, std::wstring_view value1, std::wstring_view value2,
                     const DerefSyntax& syntax, TransformValue& out);
