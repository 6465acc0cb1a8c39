// The window commands that act on one window (or on a group's windows): activation,
// show states, closing, moving, titles and texts, positions, menus, and the WinWait family.
#include "commands/command_routines.h"

#include <cwchar>
#include <string>

#include "core/error_report.h"
#include "events/message_pump.h"
#include "events/thread_state.h"
#include "events/wait_condition.h"
#include "exec/prepare_args.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"
#include "values/value_settings.h"
#include "windows/command_support.h"
#include "windows/window_activation.h"

namespace {

// Integers of window commands: decimal, or hexadecimal after "0x".
int64_t TextToIntegerArg(const wchar_t* text) { return TextToInteger(text); }

// ---- Show states ----

void ApplyShowState(CommandId id, HWND window) {
    // ShowStateCommon sends five commands here, both for a single window and for each window of a
    // group. Four have a case of their own, so the default case is WinShow.
    switch (id) {
    case CmdWinMinimize:
        // A hung window would never process the request: the system minimizes it by force.
        ShowWindow(window, WindowNotResponding(window) ? SW_FORCEMINIMIZE : SW_MINIMIZE);
        break;
    // ShowWindow on another program's window can wait for the thread that owns it. A hung window
    // is therefore left as it is, here and for WinRestore, so that the script does not stall with
    // it.
    case CmdWinMaximize:
        if (!WindowNotResponding(window)) ShowWindow(window, SW_MAXIMIZE);
        break;
    case CmdWinRestore:
        if (!WindowNotResponding(window)) ShowWindow(window, SW_RESTORE);
        break;
    case CmdWinHide: ShowWindow(window, SW_HIDE); break;
    default: ShowWindow(window, SW_SHOW); break;
    }
}

// ---- Closing ----

void CloseOrKill(HWND window, bool kill) {
    // WinClose only posts the request and returns at once. Whether the window obeys, asks the user
    // something or ignores the message shows up later, in the wait the caller makes.
    if (!kill) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    DWORD_PTR reply = 0;
    // A non-zero result means that the window handled WM_CLOSE within 500 ms, not that it closed.
    // A window that answers but stays open keeps its process; only a time-out, a hung window or a
    // failed send goes on to the termination below.
    if (SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 500, &reply)) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Termination ends the whole process, with every other window it owns. If the process cannot
    // be opened with these rights, nothing more happens and no error is reported.
    if (HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid)) {
        TerminateProcess(process, 0);
        CloseHandle(process);
    }
}

void WaitUntilGone(HWND window, int64_t waitMs) {
    // Zero or a negative time means no wait at all. Otherwise the wait ends as soon as the handle
    // is no longer a window, and its result is dropped: the caller goes on in the same way whether
    // the window closed or the time ran out.
    if (waitMs <= 0) return;
    (void)WaitForCondition([window] { return !IsWindow(window); }, waitMs, nullptr);
}

// ---- WinMove and positions ----

// Empty or "default" keeps the current value.
int CoordinateOr(int index, int current) {
    const wchar_t* text = ArgText(index);
    if (!*text || EqualsWord(text, L"default")) return current;
    // Text that is neither empty nor "default" is read as an absolute value, not as an offset from
    // the current one.
    return int(TextToIntegerArg(text));
}

// ---- Menus ----

// The item of `menu` that `name` selects: "N&" is the Nth item; otherwise the first whose
// text begins with the name, compared without regard to case as the user's locale does,
// first as the item reads and then without its "&" marks.
int FindMenuItem(HMENU menu, const wchar_t* name) {
    const int count = GetMenuItemCount(menu);
    // GetMenuItemCount gives -1 on failure, so this test covers an invalid menu as well as an
    // empty one.
    if (count <= 0) return -1;
    const size_t length = std::wcslen(name);
    // In a menu of five items "3&" gives position 3 and index 2, while "0&" and "9&" give -1. A
    // name that ends in "&" always takes this branch and never reaches the comparison by text.
    if (length && name[length - 1] == L'&') {
        const std::wstring digits(name, length - 1);
        const int64_t position = TextToIntegerArg(digits.c_str());
        return position >= 1 && position <= count ? int(position - 1) : -1;
    }
    auto beginsWith = [&](const std::wstring& item) {
        // The size test comes first because the comparison reads exactly `length` characters of
        // both strings; a shorter item cannot match. So "sav" selects "Save As...". An empty name
        // would match any item, but MenuSelectItem stops before it passes one.
        return item.size() >= length &&
               CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, item.c_str(), int(length), name, int(length)) ==
                   CSTR_EQUAL;
    };
    // The first pass covers the whole menu before the second begins. An item that matches as
    // written therefore wins over an earlier one that matches only without its marks. "File" finds
    // "&File" in the second pass.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            wchar_t text[1024];
            const int got = GetMenuStringW(menu, UINT(i), text, 1024, MF_BYPOSITION);
            // Items without text, such as separators, give a length of 0 and become an empty
            // string, which no non-empty name can match. Longer texts are cut at 1023 characters
            // by the buffer.
            std::wstring item(text, got > 0 ? size_t(got) : 0);
            if (pass == 1) {
                std::wstring plain;
                for (wchar_t c : item)
                    if (c != L'&') plain += c;
                item = plain;
            }
            if (beginsWith(item)) return i;
        }
    }
    return -1;
}

ExecResult MenuSelectItem(ScriptLine* line) {
    // ErrorLevel starts at 1 and turns to 0 only after the command has been posted. Each early
    // return below thus reports failure without setting anything itself.
    AssignErrorLevelText(L"1");
    // Arguments 2 to 8 hold the menu path, so the two exclude texts come after it, at 9 and 10.
    HWND window = TargetWindow(TextsAt(0, 1, 9, 10));
    if (!window) return ExecResult::Ok;
    // Only a standard menu bar is found this way. A program that draws its own menus has none
    // here, and the command ends with ErrorLevel 1.
    HMENU menu = GetMenu(window);
    if (!menu) return ExecResult::Ok;
    for (int arg = 2; arg <= 8; ++arg) {
        const wchar_t* name = ArgText(arg);
        // The first empty name ends the path. If that is already argument 2, nothing is selected
        // and ErrorLevel stays 1.
        if (!*name) break;
        const int index = FindMenuItem(menu, name);
        if (index < 0) return ExecResult::Ok;
        HMENU sub = GetSubMenu(menu, index);
        // Argument 9 is the title to exclude, not another menu level. The test for 8 has to stop
        // the look-ahead there, or a full path of seven names would seem to go on.
        const bool last = arg == 8 || !*ArgText(arg + 1);
        if (!last) {
            // Each name but the last must open a sub-menu, in which the next name is then looked
            // up.
            if (!sub) return ExecResult::Ok;
            menu = sub;
            continue;
        }
        if (sub) return ExecResult::Ok;  // the path ends at a sub-menu, not a command
        const UINT id = GetMenuItemID(menu, index);
        if (id == UINT(-1)) return ExecResult::Ok;
        // This is the message a click on the item would send: the command id in the low word, and
        // zero for the rest. It is posted because a command that opens a dialog could otherwise
        // hold the script until the dialog closes. ErrorLevel 0 thus tells that the item was
        // found, not that the program has finished acting on it.
        PostMessageW(window, WM_COMMAND, WPARAM(id), 0);
        AssignErrorLevelText(L"0");
        return ExecResult::Ok;
    }
    return ExecResult::Ok;
}

// ---- Texts ----

ExecResult GetWindowTextOfControls(ScriptLine* line) {
    AssignErrorLevelText(L"1");
    ScriptVar* out = ArgVariable(0);
    HWND window = TargetWindow(TextsAt(1, 2, 3, 4));
    if (!window) return AssignOutput(out, L"");
    // From here on ErrorLevel depends only on the window having been found. Controls that give no
    // text do not change it.
    AssignErrorLevelText(L"0");
    // IsWindowVisible also looks at the parents. With hidden text off, the controls of a hidden
    // window are all skipped, even those whose own style says visible.
    const bool hiddenToo = CurrentThread().DetectHiddenText != 0;
    // The limit counts characters and leaves room for the terminator: 1,048,576 bytes with a
    // two-byte wchar_t allow 524,287 characters.
    const size_t limit = ValueConfig().MaxMemBytes / sizeof(wchar_t) - 1;
    std::wstring all;
    for (HWND child : DescendantsOf(window)) {
        if (!hiddenToo && !IsWindowVisible(child)) continue;
        const std::wstring text = ReadWindowTextWithTimeout(child);
        if (text.empty()) continue;
        // Each text gets its own line end, the last one too. Empty controls are skipped above and
        // so leave no blank lines.
        all += text;
        all += L"\r\n";
        // The text is appended first and cut afterwards, so the result can end in the middle of a
        // control's text.
        if (all.size() >= limit) {
            all.resize(limit);
            break;
        }
    }
    return AssignOutput(out, all);
}

ExecResult SetTitle(ScriptLine* line) {
    HWND window;
    const wchar_t* title;
    // With one argument, that argument is the new title and the last found window is the target.
    // With more, the window's title and text come first and the new title is argument 2.
    if (line->ArgCount < 2) {
        window = GetLastFoundWindow(CurrentThread());
        title = ArgText(0);
    } else {
        window = TargetWindow(TextsAt(0, 1, 3, 4));
        title = ArgText(2);
    }
    if (!window) return ExecResult::Ok;
    // Through a message with a time-out: a hung window never holds the script.
    DWORD_PTR reply = 0;
    // The system carries the string of WM_SETTEXT into the other process, so the pointer may be
    // sent as it is. The send gives up after 5 seconds, and the result is not looked at.
    SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title), SMTO_ABORTIFHUNG, 5000, &reply);
    RestWinDelay();
    return ExecResult::Ok;
}

// ---- Waiting ----

ExecResult WaitForWindow(ScriptLine* line) {
    // Here ErrorLevel starts at 0 and only a time-out sets it to 1, the reverse of the order in
    // MenuSelectItem.
    AssignErrorLevelText(L"0");
    int64_t timeoutMs = -1;
    // "0.25" gives 250 ms. Zero, a negative number or a fraction below one millisecond gives 500
    // ms, so no written value can end up as the -1 that stands for an empty parameter.
    if (!ArgIsEmpty(2)) {
        timeoutMs = int64_t(ArgToFloat(line, 2) * 1000.0);
        if (timeoutMs < 1) timeoutMs = 500;
    }
    // The arguments are read once, before the wait. Each check takes the texts from `saved` and
    // does not read the arguments again.
    const SavedWindowTexts saved(TextsAt(0, 1, 3, 4));
    const CommandId id = line->Command;
    auto holds = [&saved, id] {
        const WindowTexts texts = saved.View();
        // The settings are asked for anew at each check, not kept from the start of the wait.
        const ThreadState& settings = CurrentThread();
        switch (id) {
        case CmdWinWait: return FindWindowMatch(texts, settings, false, true) != nullptr;
        case CmdWinWaitClose: return FindWindowMatch(texts, settings) == nullptr;
        case CmdWinWaitActive: return IsWindowActiveMatch(texts, settings, true) != nullptr;
        // The default case is WinWaitNotActive: it holds as soon as the active window does not
        // match.
        default: return IsWindowActiveMatch(texts, settings) == nullptr;
        }
    };
    // After a time-out the command returns without the window delay.
    if (!WaitForCondition(holds, timeoutMs, line)) {
        AssignErrorLevelText(L"1");
        return ExecResult::Ok;
    }
    RestWinDelay();
    return ExecResult::Ok;
}

ExecResult ActivateCommon(ScriptLine* line, bool bottom) {
    const WindowTexts texts = TextsAt(0, 1, 2, 3);
    // A title that stands for the active window leaves nothing to activate, so the command ends
    // before any search or delay.
    if (IsActiveWindowTitle(texts)) return ExecResult::Ok;
    HWND window;
    // Without any criteria WinActivate takes the last found window. WinActivateBottom always
    // searches, even with four empty texts.
    if (!bottom && AllTextsEmpty(texts)) window = GetLastFoundWindow(CurrentThread());
    else window = FindWindowMatch(texts, CurrentThread(), bottom);
    if (!window) return ExecResult::Ok;
    (void)ActivateWindow(window);
    // The delay follows every attempt, because the result of ActivateWindow is dropped above.
    RestWinDelay();
    return ExecResult::Ok;
}

ExecResult ShowStateCommon(ScriptLine* line) {
    const CommandId id = line->Command;
    const WindowTexts texts = TextsAt(0, 1, 2, 3);
    // A group title acts on the group's windows instead of a single match. The delay then comes
    // once, after the last window, and is left out if there was none to act on.
    if (IsGroupForm(texts)) {
        const int acted = ForEachGroupWindow(GroupOfTitle(texts.Title), id == CmdWinShow,
                                             [id](HWND window) { ApplyShowState(id, window); });
        if (acted) RestWinDelay();
        return ExecResult::Ok;
    }
    // This is a copy of the thread's settings, so the change below ends with this command and the
    // script's own setting stays as it was.
    ThreadState settings = CurrentThread();
    // WinShow is meant for hidden windows: it finds them whatever the setting.
    if (id == CmdWinShow) settings.DetectHiddenWindows = 1;
    HWND window = TargetWindow(texts, settings);
    if (!window) return ExecResult::Ok;
    ApplyShowState(id, window);
    RestWinDelay();
    return ExecResult::Ok;
}

ExecResult CloseCommon(ScriptLine* line, bool kill) {
    const WindowTexts texts = TextsAt(0, 1, 3, 4);
    const bool waitGiven = !ArgIsEmpty(2);
    int64_t waitMs = 0;
    // "2" gives 2000 ms, and "0" gives 500 ms. A negative number stays negative, and WaitUntilGone
    // then does not wait.
    if (waitGiven) {
        waitMs = int64_t(ArgToFloat(line, 2) * 1000.0);
        if (waitMs == 0) waitMs = 500;
    }
    if (IsGroupForm(texts)) {
        // Each window is closed and waited for before the next one gets its turn. With a wait of 2
        // seconds, three windows that stay open take about 6 seconds. Without the parameter the
        // group is not waited for at all.
        const int acted = ForEachGroupWindow(GroupOfTitle(texts.Title), false, [&](HWND window) {
            CloseOrKill(window, kill);
            WaitUntilGone(window, waitMs);
        });
        if (acted) RestWinDelay();
        return ExecResult::Ok;
    }
    // The short default wait is for a single window only, so it is set after the group branch.
    if (!waitGiven) waitMs = 20;
    const ThreadState& settings = CurrentThread();
    // The active window comes first if it matches; the general search could pick another match.
    HWND window = IsWindowActiveMatch(texts, settings);
    if (!window) window = FindWindowMatch(texts, settings);
    if (!window) return ExecResult::Ok;
    CloseOrKill(window, kill);
    WaitUntilGone(window, waitMs);
    RestWinDelay();
    return ExecResult::Ok;
}

ExecResult MinimizeAllCommon(bool undo) {
    // Without a taskbar window there is nothing to ask, and only the delay takes place.
    if (HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr)) {
        DWORD_PTR reply = 0;
        SendMessageTimeoutW(tray, WM_COMMAND, undo ? 416 : 419, 0, SMTO_ABORTIFHUNG, 5000, &reply);
    }
    RestWinDelay();
    return ExecResult::Ok;
}

ExecResult GetTitleOrClass(ScriptLine* line, bool className) {
    ScriptVar* out = ArgVariable(0);
    HWND window = TargetWindow(TextsAt(1, 2, 3, 4));
    // When no window matches, the variable is emptied, so the script does not see a value from an
    // earlier call. ErrorLevel is not touched here.
    if (!window) return AssignOutput(out, L"");
    if (className) {
        wchar_t name[ClassNameChars + 1];
        // The buffer has one place more than the longest class name, for the terminator. The
        // returned length leaves the terminator out and is 0 on failure, which gives an empty
        // name.
        const int length = GetClassNameW(window, name, int(ClassNameChars + 1));
        return AssignOutput(out, std::wstring_view(name, length > 0 ? size_t(length) : 0));
    }
    const int length = GetWindowTextLengthW(window);
    // GetWindowTextLengthW may report more than is really there. The buffer takes that length plus
    // a terminator, and is then cut to the number of characters copied: a length of 5 makes a
    // buffer of 6 and a title of at most 5.
    std::wstring title(size_t(length > 0 ? length : 0) + 1, L'\0');
    title.resize(size_t(GetWindowTextW(window, title.data(), int(title.size()))));
    return AssignOutput(out, title);
}

}  // namespace

ExecResult WinActivateCommand(ScriptLine* line) { return ActivateCommon(line, false); }
ExecResult WinActivateBottomCommand(ScriptLine* line) { return ActivateCommon(line, true); }
// The five show-state entries are alike because ShowStateCommon tells them apart by line->Command.
// The same holds for the four wait entries and WaitForWindow.
ExecResult WinMinimizeCommand(ScriptLine* line) { return ShowStateCommon(line); }
ExecResult WinMaximizeCommand(ScriptLine* line) { return ShowStateCommon(line); }
ExecResult WinRestoreCommand(ScriptLine* line) { return ShowStateCommon(line); }
ExecResult WinHideCommand(ScriptLine* line) { return ShowStateCommon(line); }
ExecResult WinShowCommand(ScriptLine* line) { return ShowStateCommon(line); }
ExecResult WinCloseCommand(ScriptLine* line) { return CloseCommon(line, false); }
ExecResult WinKillCommand(ScriptLine* line) { return CloseCommon(line, true); }
ExecResult WinMinimizeAllCommand(ScriptLine*) { return MinimizeAllCommon(false); }
ExecResult WinMinimizeAllUndoCommand(ScriptLine*) { return MinimizeAllCommon(true); }
ExecResult WinMenuSelectItemCommand(ScriptLine* line) { return MenuSelectItem(line); }
ExecResult WinSetTitleCommand(ScriptLine* line) { return SetTitle(line); }
ExecResult WinGetTitleCommand(ScriptLine* line) { return GetTitleOrClass(line, false); }
ExecResult WinGetClassCommand(ScriptLine* line) { return GetTitleOrClass(line, true); }
ExecResult WinGetTextCommand(ScriptLine* line) { return GetWindowTextOfControls(line); }
ExecResult WinWaitCommand(ScriptLine* line) { return WaitForWindow(line); }
ExecResult WinWaitCloseCommand(ScriptLine* line) { return WaitForWindow(line); }
ExecResult WinWaitActiveCommand(ScriptLine* line) { return WaitForWindow(line); }
ExecResult WinWaitNotActiveCommand(ScriptLine* line) { return WaitForWindow(line); }

ExecResult WinMoveCommand(ScriptLine* line) {
    HWND window;
    // -1 marks a size that the short form cannot give; the window then keeps its width and height.
    int xArg, yArg, wArg = -1, hArg = -1;
    // With fewer than three arguments they are X and Y for the last found window. The long form
    // puts the window's title and text in front of them.
    if (line->ArgCount < 3) {
        window = GetLastFoundWindow(CurrentThread());
        xArg = 0;
        yArg = 1;
    } else {
        window = TargetWindow(TextsAt(0, 1, 6, 7));
        xArg = 2;
        yArg = 3;
        wArg = 4;
        hArg = 5;
    }
    if (!window) return ExecResult::Ok;
    RECT rect;
    // The current rectangle supplies each value the script leaves out, so without it the window is
    // not moved at all.
    if (!GetWindowRect(window, &rect)) return ExecResult::Ok;
    const int x = CoordinateOr(xArg, rect.left), y = CoordinateOr(yArg, rect.top);
    // A window from 100 to 500 has the width 400, which stays if the parameter is absent, empty or
    // "default".
    const int width = wArg < 0 ? rect.right - rect.left : CoordinateOr(wArg, rect.right - rect.left);
    const int height = hArg < 0 ? rect.bottom - rect.top : CoordinateOr(hArg, rect.bottom - rect.top);
    MoveWindow(window, x, y, width, height, TRUE);
    RestWinDelay();
    return ExecResult::Ok;
}

ExecResult WinGetPosCommand(ScriptLine* line) {
    // The first four arguments are the output variables, so the criteria begin at 4.
    HWND window = TargetWindow(TextsAt(4, 5, 6, 7));
    RECT rect;
    // `rect` is filled only if both steps succeed, and the loop below reads it only when `found`
    // is true.
    const bool found = window && GetWindowRect(window, &rect);
    for (int i = 0; i < 4; ++i) {
        ScriptVar* var = ArgVariable(i);
        // Any of the four variables may be left out. The loop skips the gap and still fills the
        // others.
        if (!var) continue;
        // Without a window the variables are emptied, not left with an older position.
        if (!found) {
            if (var->AssignText() != ExecResult::Ok) return ExecResult::Fail;
            continue;
        }
        const int64_t values[4] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        if (var->AssignInteger(values[i]) != ExecResult::Ok) return ExecResult::Fail;
    }
    return ExecResult::Ok;
}

// ---- IfWinExist, IfWinNotExist, IfWinActive, IfWinNotActive ----

namespace {

CondResult WindowCondition(bool holds) { return holds ? CondResult::Met : CondResult::NotMet; }

// The four parameters every IfWin command takes: WinTitle, WinText, ExcludeTitle, ExcludeText.
bool WindowExists() {
    // IfWinExist and IfWinNotExist make this same call, with the same flags, and differ only in
    // how they read the answer. The last argument is also what WinWait passes.
    return FindWindowMatch({ArgText(0), ArgText(1), ArgText(2), ArgText(3)}, CurrentThread(), false, true) != nullptr;
}

bool WindowIsActive() {
    return IsWindowActiveMatch({ArgText(0), ArgText(1), ArgText(2), ArgText(3)}, CurrentThread(), true) != nullptr;
}

}  // namespace

CondResult IfWinExistCommand(ScriptLine*) { return WindowCondition(WindowExists()); }
CondResult IfWinNotExistCommand(ScriptLine*) { return WindowCondition(!WindowExists()); }
CondResult IfWinActiveCommand(ScriptLine*) { return WindowCondition(WindowIsActive()); }
CondResult IfWinNotActiveCommand(ScriptLine*) { return WindowCondition(!WindowIsActive()); }
