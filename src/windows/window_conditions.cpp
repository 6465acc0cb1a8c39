// The IfWin commands and the WinExist and WinActive functions: the search answers, and a
// window found becomes the thread's last found window.
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "expr/builtin_functions.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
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
    WindowSearchHooks& hooks = BuiltInWindowSearch();
    hooks.FindMatch = FindAnyMatch;
    hooks.ActiveMatch = FindActiveMatch;
}

bool WindowConditionHolds(ScriptLine* line) {
    const wchar_t* title = ArgText(0);
    const wchar_t* text = ArgText(1);
    const wchar_t* excludedTitle = ArgText(2);
    const wchar_t* excludedText = ArgText(3);
    switch (line->Command) {
    case CmdIfWinExist: return FindAnyMatch(title, text, excludedTitle, excludedText) != nullptr;
    case CmdIfWinNotExist: return FindAnyMatch(title, text, excludedTitle, excludedText) == nullptr;
    case CmdIfWinActive: return FindActiveMatch(title, text, excludedTitle, excludedText) != nullptr;
    default: return FindActiveMatch(title, text, excludedTitle, excludedText) == nullptr;
    }
}
