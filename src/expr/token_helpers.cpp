/*
 * Leaves text results for built-in routines, in scratch when they fit and otherwise in a heap
 * buffer whose ownership ResultHeapText passes on through HeapText, and reads their optional text
 * parameters.
 */
#include "expr/token_helpers.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

void ResultCopy(ExprToken& result, wchar_t* scratch, const wchar_t* text, size_t length) {
    if (length == 0) return ResultEmpty(result);
    if (scratch && length < ScratchBufferChars) {
        // memmove, because `text` may already lie in the scratch buffer.
        std::memmove(scratch, text, length * sizeof(wchar_t));
        scratch[length] = L'\0';
        return ResultText(result, scratch);
    }
    auto* buffer = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (!buffer) return ResultEmpty(result);
    std::memcpy(buffer, text, length * sizeof(wchar_t));
    buffer[length] = L'\0';
    ResultHeapText(result, buffer, length);
}

void ResultHeapText(ExprToken& result, wchar_t* buffer, size_t length) {
    result.Symbol = TokString;
    result.Text = buffer;
    result.Length = length;
    result.HeapText = buffer;
}

const wchar_t* ParamText(ExprToken* params[], int paramCount, int index, wchar_t* numberBuffer, size_t* length) {
    if (index >= paramCount || index < 0) {
        if (length) *length = 0;
        return L"";
    }
    if (!length) return TokenText(*params[index], numberBuffer);
    *length = size_t(-1);
    const wchar_t* text = TokenText(*params[index], numberBuffer, length);
    if (!text) text = L"";
    if (*length == size_t(-1)) *length = std::wcslen(text);
    return text;
}
