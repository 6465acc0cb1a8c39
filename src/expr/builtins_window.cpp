// WinExist and WinActive: the window search answers, the result is the window's handle.
#include <windows.h>

#include "expr/builtin_functions.h"
#include "expr/token_helpers.h"

namespace {

WindowSearchHooks g_search;

}  // namespace

void SetWindowSearch(const WindowSearchHooks& hooks) { g_search = hooks; }

void BuiltInWinExistActive(ExprToken& result, ExprToken* params[], int paramCount) {
    const wchar_t fourth = CalledName(result)[3];
    const bool active = fourth == L'A' || fourth == L'a';
    wchar_t* scratch = ScratchOf(result);

    // Each text needs its own number buffer: all four stay in use during the search.
    wchar_t numbers[4][NumberTextChars];
    const wchar_t* texts[4];
    for (int i = 0; i < 4; ++i) texts[i] = ParamText(params, paramCount, i, numbers[i]);

    const WindowSearchHooks& search = g_search;
    auto* find = active ? search.ActiveMatch : search.FindMatch;
    // Without the window search no window can be found: the documented "none" result.
    HWND window = find ? find(texts[0], texts[1], texts[2], texts[3]) : nullptr;
    uintptr_t value = reinterpret_cast<uintptr_t>(window);
    wchar_t digits[2 * sizeof(uintptr_t)];
    size_t count = 0;
    do {
        digits[count++] = L"0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value);
    size_t n = 0;
    scratch[n++] = L'0';
    scratch[n++] = L'x';
    while (count) scratch[n++] = digits[--count];
    scratch[n] = L'\0';
    ResultText(result, scratch);
}
