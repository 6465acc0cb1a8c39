#include "values/builtin_vars.h"

namespace {

constexpr size_t LongestName = 253;

struct BuiltInVarRow {
    const wchar_t* Name;  // full name as scripts write it, e.g. A_Index
    BuiltInGetter Getter;
};

// One row per name, sorted by name ignoring case (looked up by binary search on every
// variable a function creates); a getter may serve several rows. The terminating row
// has no name.
constexpr BuiltInVarRow BuiltInVars[] = {
    {nullptr, nullptr},
};
constexpr size_t BuiltInVarCount = sizeof(BuiltInVars) / sizeof(BuiltInVars[0]) - 1;

constexpr wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c; }

// Row name against name[0..length): <0, 0, >0.
constexpr int CompareRowName(const wchar_t* known, const wchar_t* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (known[i] == L'\0') return -1;
        const wchar_t a = AsciiUpper(known[i]);
        const wchar_t b = AsciiUpper(name[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return known[length] == L'\0' ? 0 : 1;
}

constexpr size_t TextLength(const wchar_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

constexpr bool RowsSorted() {
    for (size_t i = 1; i < BuiltInVarCount; ++i)
        if (CompareRowName(BuiltInVars[i - 1].Name, BuiltInVars[i].Name, TextLength(BuiltInVars[i].Name)) >= 0)
            return false;
    return true;
}
static_assert(RowsSorted(), "built-in variable rows must be sorted by name, ignoring case");

bool SameName(const wchar_t* known, const wchar_t* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (known[i] == L'\0' || AsciiUpper(known[i]) != AsciiUpper(name[i])) return false;
    return known[length] == L'\0';
}

const BuiltInVarRow* FindRow(const wchar_t* name, size_t length) {
    size_t low = 0;
    size_t high = BuiltInVarCount;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = CompareRowName(BuiltInVars[middle].Name, name, length);
        if (order == 0) return &BuiltInVars[middle];
        if (order < 0) low = middle + 1; else high = middle;
    }
    return nullptr;
}

}  // namespace

BuiltInVarInfo LookupBuiltInVar(const wchar_t* name, size_t length) {
    BuiltInVarInfo info;
    if (!name || length == 0 || length > LongestName) return info;
    if (SameName(L"Clipboard", name, length)) {
        info.Kind = KindClipboard;
    } else if (SameName(L"ClipboardAll", name, length)) {
        info.Kind = KindClipboardAll;
    } else if (const BuiltInVarRow* row = FindRow(name, length)) {
        info.Kind = KindBuiltIn;
        info.Getter = row->Getter;
    }
    return info;
}

bool IsBuiltInVariableName(const wchar_t* name, size_t length) {
    if (!name || length == 0 || length > LongestName) return false;
    return SameName(L"ErrorLevel", name, length) || LookupBuiltInVar(name, length).Kind != KindNormal;
}
