/*
 * Turns the name a script wrote into a function address. The text after the last backslash becomes
 * an ANSI name plus a second copy ending in "W", and both are tried either in the module named
 * before the backslash or in the standard modules. The outcome starts as FunctionMissing, so an
 * early return reports that unless it sets something else.
 */
#include "native/dll_lookup.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr int StandardModuleCount = 4;
constexpr size_t MaxNameChars = 518;
constexpr int MaxFunctionNameBytes = 259;

// Fetched once, never by loading: a module that is not in the process is skipped.
HMODULE* StandardDllHandles() {
    static HMODULE handles[StandardModuleCount];
    static bool fetched = false;
    // A module absent at the first lookup stays null here for good, even if it is loaded later;
    // FindInModule passes over null handles.
    if (!fetched) {
        static const wchar_t* const names[StandardModuleCount] = {L"user32", L"kernel32", L"comctl32", L"gdi32"};
        for (int i = 0; i < StandardModuleCount; ++i) handles[i] = GetModuleHandleW(names[i]);
        fetched = true;
    }
    return handles;
}

// The function and its "W" form in one module.
FARPROC FindInModule(HMODULE module, const char* name, const char* wideName) {
    if (!module) return nullptr;
    if (FARPROC found = GetProcAddress(module, name)) return found;
    return wideName ? GetProcAddress(module, wideName) : nullptr;
}

}  // namespace

DllFunction FindDllFunction(const wchar_t* name, bool mayLoad) {
    DllFunction result;
    HMODULE* standard = StandardDllHandles();
    if (!name) return result;
    wchar_t copy[MaxNameChars + 1];
    const size_t length = wcsnlen(name, MaxNameChars);
    std::wmemcpy(copy, name, length);
    copy[length] = L'\0';
    // Splitting at the last backslash keeps a path whole: "C:\Lib\my.dll\Run" gives
    // "C:\Lib\my.dll" and "Run".
    wchar_t* slash = std::wcsrchr(copy, L'\\');
    const wchar_t* function = copy;
    if (slash) {
        *slash = L'\0';
        function = slash + 1;
    }
    // GetProcAddress takes ANSI names; one too long for its buffer cannot exist anyway.
    char ansi[MaxFunctionNameBytes + 2];
    const int bytes = WideCharToMultiByte(CP_ACP, 0, function, -1, ansi, MaxFunctionNameBytes + 1, nullptr, nullptr);
    // The count includes the terminator, so 0 is a failed conversion and 1 an empty name.
    if (bytes <= 1 || bytes > MaxFunctionNameBytes) return result;
    char wide[MaxFunctionNameBytes + 2];
    std::memcpy(wide, ansi, size_t(bytes - 1));
    wide[bytes - 1] = 'W';
    wide[bytes] = '\0';

    if (slash) {
        HMODULE module = GetModuleHandleW(copy);
        if (!module) {
            if (!mayLoad) return result;
            module = LoadLibraryW(copy);
            if (!module) {
                result.Outcome = DllLookup::ModuleMissing;
                return result;
            }
            // Set only for a module loaded here, since GetModuleHandleW adds no reference to
            // release. It stays set when the function is then not found, so the caller must free
            // it on failure too.
            result.LoadedModule = module;
        }
        result.Address = FindInModule(module, ansi, wide);
    } else {
        // The exact name is tried in all the modules first, so it wins over a "W" form in an
        // earlier one.
        for (int i = 0; i < StandardModuleCount && !result.Address; ++i)
            result.Address = FindInModule(standard[i], ansi, nullptr);
        for (int i = 0; i < StandardModuleCount && !result.Address; ++i)
            result.Address = FindInModule(standard[i], wide, nullptr);
    }
    if (result.Address) result.Outcome = DllLookup::Found;
    return result;
}
