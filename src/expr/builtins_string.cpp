// The text built-ins: StrLen, SubStr, Trim/LTrim/RTrim, InStr, Asc, Chr.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/chars.h"
#include "base/text_search.h"
#include "events/thread_state.h"
#include "expr/builtin_functions.h"
#include "expr/token_helpers.h"
#include "values/script_var.h"

namespace {

// The text of a parameter with its length. A variable gives its stored text; binary
// clipboard data counts only up to its first NUL, since its length is in bytes of an image.
const wchar_t* SourceText(ExprToken& token, wchar_t* numberBuffer, size_t& length) {
    if (token.Symbol == TokVar) {
        ScriptVar* var = token.Var->Resolved();
        if (var->Kind == KindNormal) {
            const wchar_t* text = var->ContentsPointer(true);
            length = (var->Attributes & FlagClipImage) ? std::wcslen(text) : var->TextLength();
            return text;
        }
    }
    const wchar_t* text = TokenText(token, numberBuffer, &length);
    return text ? text : L"";
}

// A substring as a result: in place when it runs to the end of a text that outlives the
// evaluation, otherwise copied.
void ResultSubstring(ExprToken& result, wchar_t* scratch, const wchar_t* text, size_t textLength, size_t start,
                     size_t count, const wchar_t* numberBuffer) {
    if (count == 0) return ResultEmpty(result);
    if (start + count == textLength && text != numberBuffer) return ResultText(result, text + start);
    ResultCopy(result, scratch, text + start, count);
}


// 0-based position of the first match at or after `from`, or of the last match anywhere
// when `fromRight`; -1 when none.
ptrdiff_t FindText(const wchar_t* hay, size_t hayLength, const wchar_t* needle, size_t needleLength, size_t from,
                   bool fromRight, bool foldAscii) {
    const std::wstring_view text(hay, hayLength), wanted(needle, needleLength);
    const size_t found = fromRight ? FindLastInText(text, wanted, foldAscii) : FindInText(text, wanted, foldAscii, from);
    return found == std::wstring_view::npos ? -1 : ptrdiff_t(found);
}

// A copy folded to lower case by the system's character tables (locale-aware search).
wchar_t* FoldedCopy(const wchar_t* text, size_t length) {
    auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length * sizeof(wchar_t));
    copy[length] = L'\0';
    if (length) CharLowerBuffW(copy, DWORD(length));
    return copy;
}

}  // namespace

void BuiltInStrLen(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    ExprToken& param = *params[0];
    if (param.Symbol == TokVar) {
        ScriptVar* var = param.Var->Resolved();
        // The stored length counts binary contents too, past any NUL.
        return ResultInteger(result, int64_t(var->Kind == KindNormal ? var->TextLength() : var->GetText()));
    }
    wchar_t number[NumberTextChars];
    size_t length = 0;
    TokenText(param, number, &length);
    ResultInteger(result, int64_t(length));
}

void BuiltInSubStr(ExprToken& result, ExprToken* params[], int paramCount) {
    wchar_t* scratch = ScratchOf(result);
    wchar_t number[NumberTextChars];
    size_t n = 0;
    const wchar_t* text = SourceText(*params[0], number, n);
    const int64_t length = int64_t(n);

    int64_t start = TokenToInteger(*params[1]) - 1;
    if (start > length) return ResultEmpty(result);
    if (start < 0) {
        // From the end: a start of 0 is the last character, -1 the last two.
        start += length;
        if (start < 0) start = 0;
    }
    const int64_t rest = length - start;
    int64_t count = rest;
    if (paramCount > 2) {
        const int64_t wanted = TokenToInteger(*params[2]);
        if (wanted == 0) return ResultEmpty(result);
        if (wanted < 0) {
            count = rest + wanted;  // a negative length drops that many from the end
            if (count < 1) return ResultEmpty(result);
        } else if (wanted < rest) {
            count = wanted;
        }
    }
    ResultSubstring(result, scratch, text, n, size_t(start), size_t(count), number);
}

void BuiltInTrim(ExprToken& result, ExprToken* params[], int paramCount) {
    const wchar_t which = CalledName(result)[0];
    wchar_t* scratch = ScratchOf(result);
    wchar_t number[NumberTextChars];
    ExprToken& param = *params[0];
    if (param.Symbol == TokInteger || param.Symbol == TokFloat) {
        // A number is returned as formatted, untrimmed.
        size_t length = 0;
        const wchar_t* text = TokenText(param, number, &length);
        return ResultCopy(result, scratch, text, length);
    }
    size_t n = 0;
    const wchar_t* text = SourceText(param, number, n);
    wchar_t omitNumber[NumberTextChars];
    size_t omitLength = 2;
    const wchar_t* omit = L" \t";
    if (paramCount > 1) omit = TokenText(*params[1], omitNumber, &omitLength);

    auto omitted = [&](wchar_t c) { return omitLength && std::wmemchr(omit, c, omitLength) != nullptr; };
    size_t begin = 0, end = n;
    if (which == L'T' || which == L't' || which == L'L' || which == L'l')
        while (begin < end && omitted(text[begin])) ++begin;
    if (which == L'T' || which == L't' || which == L'R' || which == L'r')
        while (end > begin && omitted(text[end - 1])) --end;
    ResultSubstring(result, scratch, text, n, begin, end - begin, number);
}

void BuiltInInStr(ExprToken& result, ExprToken* params[], int paramCount) {
    wchar_t hayNumber[NumberTextChars], needleNumber[NumberTextChars];
    size_t hayLength = 0, needleLength = 0;
    const wchar_t* hay = SourceText(*params[0], hayNumber, hayLength);
    const wchar_t* needle = SourceText(*params[1], needleNumber, needleLength);
    const bool exact = paramCount > 2 && TokenToInteger(*params[2]) != 0;
    const int64_t start = paramCount > 3 ? TokenToInteger(*params[3]) : 1;

    if (start < 0 || start > int64_t(hayLength) + 1) return ResultInteger(result, 0);
    const bool fromRight = start == 0;
    if (needleLength == 0) return ResultInteger(result, fromRight ? int64_t(hayLength) + 1 : start);
    const size_t from = fromRight ? 0 : size_t(start - 1);

    ptrdiff_t found;
    if (exact) {
        found = FindText(hay, hayLength, needle, needleLength, from, fromRight, false);
    } else if (CurrentThread().CaseSenseMode != 0) {
        // StringCaseSense On or Locale: fold by the system's tables, not just A-Z.
        wchar_t* foldedHay = FoldedCopy(hay, hayLength);
        wchar_t* foldedNeedle = foldedHay ? FoldedCopy(needle, needleLength) : nullptr;
        found = foldedNeedle ? FindText(foldedHay, hayLength, foldedNeedle, needleLength, from, fromRight, false)
                             : FindText(hay, hayLength, needle, needleLength, from, fromRight, true);
        std::free(foldedHay);
        std::free(foldedNeedle);
    } else {
        found = FindText(hay, hayLength, needle, needleLength, from, fromRight, true);
    }
    ResultInteger(result, found < 0 ? 0 : int64_t(found) + 1);
}

void BuiltInAsc(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    wchar_t number[NumberTextChars];
    size_t length = 0;
    const wchar_t* text = SourceText(*params[0], number, length);
    ResultInteger(result, length ? int64_t(uint16_t(text[0])) : 0);
}

void BuiltInChr(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    wchar_t* scratch = ScratchOf(result);
    const int64_t code = TokenToInteger(*params[0]);
    // Codes beyond one UTF-16 unit, and negative ones, are no character.
    if (code <= 0 || code > 0xFFFF) return ResultEmpty(result);
    scratch[0] = wchar_t(code);
    scratch[1] = L'\0';
    ResultText(result, scratch);
}
