/*
 * Parses the type words of DllCall. ParseCandidate peels off a leading U and a trailing * or P,
 * records them as flags, and looks up what remains in TypeWords without regard to case.
 * ParseDllType tries the parameter's text and then its variable name.
 */
#include "native/dll_types.h"

#include "base/chars.h"

namespace {

struct TypeWord {
    const wchar_t* Word;
    DllType Type;
};

// "Ptr" is a 32-bit integer on this build; "WStr" is the program's own UTF-16 text.
constexpr TypeWord TypeWords[] = {
    {L"Int", DllTypeInt},     {L"Str", DllTypeStr},       {L"Short", DllTypeShort},
    {L"Char", DllTypeChar},   {L"Int64", DllTypeInt64},   {L"Double", DllTypeDouble},
    {L"Float", DllTypeFloat}, {L"Ptr", DllTypeInt},       {L"WStr", DllTypeStr},
    {L"AStr", DllTypeAStr},
};

// Both words must end together: "Int" against "Int64" leaves the loop at the terminator and
// compares it with '6'.
bool SameWord(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
    return *a == *b;
}

constexpr int MaxTypeWordChars = 31;

bool ParseCandidate(const wchar_t* text, DllArgType& out) {
    out = DllArgType{};
    if (!text) return false;
    // No word in the table starts with U, so removing it cannot hide a match.
    if (*text == L'U' || *text == L'u') {
        out.IsUnsigned = true;
        ++text;
    }
    if (!*text) return false;
    wchar_t word[MaxTypeWordChars + 1];
    int length = 0;
    while (length < MaxTypeWordChars && text[length]) {
        word[length] = text[length];
        ++length;
    }
    word[length] = L'\0';
    // The first character is never the suffix: "P" alone, or "Ptr", keeps its P.
    for (int i = 1; i < length; ++i) {
        if (word[i] != L'*' && word[i] != L'p' && word[i] != L'P') continue;
        int after = i + 1;
        while (after < length && IsBlank(word[after])) ++after;
        // Only a suffix with nothing but blanks after it counts: in "Int64 *" the star is at index
        // 6, and trimming back to 5 leaves "Int64".
        if (after == length) {
            out.ByAddress = true;
            int end = i;
            while (end > 0 && IsBlank(word[end - 1])) --end;
            word[end] = L'\0';
        }
        break;  // anything else after it: the word stays whole and matches nothing
    }
    for (const TypeWord& row : TypeWords) {
        if (SameWord(word, row.Word)) {
            out.Type = row.Type;
            return true;
        }
    }
    return false;
}

}  // namespace

// A failed parse may leave flags set in its output, so failure returns a fresh value instead.
DllArgType ParseDllType(const wchar_t* text, const wchar_t* variableName) {
    DllArgType type;
    if (ParseCandidate(text, type)) return type;
    if (variableName && ParseCandidate(variableName, type)) return type;
    return DllArgType{};
}

// The comparison stops at the first mismatch, the terminator included, so short text is not read
// past its end. No blank is needed after the word: "CdeclDouble" and "CDecl Double" both leave
// "Double".
bool StartsWithCdecl(const wchar_t* text, const wchar_t** rest) {
    static constexpr wchar_t Word[] = L"CDECL";
    if (!text) return false;
    for (int i = 0; i < 5; ++i)
        if (AsciiUpper(text[i]) != Word[i]) return false;
    text += 5;
    while (IsBlank(*text)) ++text;
    if (rest) *rest = text;
    return true;
}
