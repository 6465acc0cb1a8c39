// What the WinExist and WinActive functions ask of the window search: a window found
// becomes the thread's last found window.
#include "events/thread_state.h"
#include "expr/builtin_functions.h"
#include "windows/window_commands.h"
#include "windows/window_search.h"

namespace {

HWND FindAnyMatch(const wchar_t* title, const wchar_t* text, const wchar_t* excludedTitle,
                  const wchar_t* excludedText) {
    return FindWindowMatch({title, text, excludedTitle, excludedText}, CurrentThread(), false, true);
}

HWND FindActiveMatch(const wchar_t* title, const wchar_t* text, const wchar_t* excludedTitle,
                     const wchar_t* excludedText) {
    return IsWindowActiveMatch({title, text, excludedTitle, excludedText}, CurrentThread(), true);
}

}  // namespace

void InstallWindowSearch() {
    WindowSearchHooks hooks;
    hooks.FindMatch = FindAnyMatch;
    hooks.ActiveMatch = FindActiveMatch;
    SetWindowSearch(hooks);
}
