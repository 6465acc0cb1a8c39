#pragma once
// Small helpers for built-in routines: leaving a result in the result token the way the
// calling contract (BuiltInFunction, expr/expr_token.h) wants it, and reading optional
// parameters.
#include <cstddef>
#include <cstdint>

#include "expr/expr_token.h"

// On entry: the function's name and the scratch buffer. Read them before writing a
// number, which overwrites both.
inline const wchar_t* CalledName(const ExprToken& result) { return result.Text; }
inline wchar_t* ScratchOf(const ExprToken& result) { return result.Scratch; }

inline void ResultInteger(ExprToken& result, int64_t value) {
    result.Symbol = TokInteger;
    result.Integer = value;
}
inline void ResultFloat(ExprToken& result, double value) {
    result.Symbol = TokFloat;
    result.Float = value;
}
// A text that outlives the evaluation (a constant, the scratch buffer, permanent text, a
// variable's buffer or memory the script owns).
inline void ResultText(ExprToken& result, const wchar_t* text) {
    result.Symbol = TokString;
    result.Text = text;
}
inline void ResultEmpty(ExprToken& result) { ResultText(result, L""); }

// Leaves a copy of `length` characters of `text`: in `scratch` when it fits
// (ScratchBufferChars with the terminator), otherwise in a malloc'd buffer handed over in
// HeapText. Out of memory gives the empty text (built-ins report nothing).
void ResultCopy(ExprToken& result, wchar_t* scratch, const wchar_t* text, size_t length);
// A malloc'd buffer of `length` characters (terminated) the evaluator takes over.
void ResultHeapText(ExprToken& result, wchar_t* buffer, size_t length);

// Parameter `index` as text, or the empty text when the call has fewer parameters.
// `numberBuffer` (NumberTextChars) receives a formatted number.
const wchar_t* ParamText(ExprToken* params[], int paramCount, int index, wchar_t* numberBuffer,
                         size_t* length = nullptr);
