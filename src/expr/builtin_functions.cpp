#include "expr/builtin_functions.h"

namespace {

// One row per name. The terminating row has no name.
constexpr BuiltInFunctionInfo BuiltInFunctions[] = {
    {nullptr, nullptr, 0, 0},
};
constexpr size_t BuiltInFunctionCount = sizeof(BuiltInFunctions) / sizeof(BuiltInFunctions[0]) - 1;

constexpr wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c; }

bool SameName(const wchar_t* rowName, const wchar_t* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (rowName[i] == L'\0' || AsciiUpper(rowName[i]) != AsciiUpper(name[i])) return false;
    return rowName[length] == L'\0';
}

}  // namespace

// Consulted only for names the script's function list lacks, so a plain scan suffices.
const BuiltInFunctionInfo* FindBuiltInFunction(const wchar_t* name, size_t length) {
    if (!name || length == 0) return nullptr;
    for (size_t i = 0; i < BuiltInFunctionCount; ++i)
        if (SameName(BuiltInFunctions[i].Name, name, length)) return &BuiltInFunctions[i];
    return nullptr;
}
