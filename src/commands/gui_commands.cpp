// Gui, GuiControl and GuiControlGet: the script's own windows and their controls.
#include <cwchar>
#include <cwctype>
#include <string>

#include "base/messages.h"
#include "commands/command_routines.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "gui/gui_windows.h"
#include "gui/list_views.h"
#include "gui/script_menus.h"
#include "names/scopes.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

// "N:" before a sub-command (the colon within the first three characters; N decimal or
// 0x hexadecimal) picks the window; otherwise the thread's default window. -1 when N is
// out of range; `rest` points after the prefix.
int WindowPrefix(const wchar_t* text, const wchar_t*& rest) {
    // Set first, so text without a usable prefix is handed back whole.
    rest = text;
    const wchar_t* colon = wcschr(text, L':');
    // The colon must be the second or third character, which leaves one or two characters for the
    // number. A longer word before a colon is not taken as a prefix.
    if (!colon || colon - text > 2 || colon == text) return CurrentThread().DefaultGuiNumber;
    const std::wstring number(text, size_t(colon - text));
    wchar_t* end = nullptr;
    const long value = wcstol(number.c_str(), &end, 0);
    if (!end || *end) return CurrentThread().DefaultGuiNumber;
    rest = colon + 1;
    // A number outside 1 to MaxGuiWindows is an error, which callers detect as a negative index,
    // and not a reason to fall back to the default window.
    if (value < 1 || value > MaxGuiWindows) return -1;
    // Scripts count windows from 1 and the table from 0: "12:Show" gives 11 and leaves "Show".
    // DefaultGuiNumber is already counted from 0.
    return int(value - 1);
}

bool Is(const wchar_t* text, const wchar_t* word) { return !_wcsicmp(text, word); }

// A sub-command with an optional trailing 0 or 1 ("Enable0"): `invert` when it is 0.
bool IsWithFlag(const wchar_t* text, const wchar_t* word, bool& invert) {
    // Accepts the bare word or the word plus one digit: "Enable0" matches with `invert` true,
    // "Enabled" does not match. On a mismatch `invert` keeps its old value.
    const size_t n = wcslen(word);
    if (_wcsnicmp(text, word, n)) return false;
    if (!text[n]) {
        invert = false;
        return true;
    }
    if ((text[n] == L'0' || text[n] == L'1') && !text[n + 1]) {
        invert = text[n] == L'0';
        return true;
    }
    return false;
}

// "Gui, Menu, Name" attaches a script menu as the window's menu bar; no name removes it.
ExecResult GuiSetMenuBar(ScriptLine* line, GuiWindow& window, const wchar_t* name) {
    if (!*name) {
        // The bar and the `menuBar` field change together, so the record keeps to what the window
        // shows.
        SetMenu(window.hwnd, nullptr);
        window.menuBar = nullptr;
        return ExecResult::Ok;
    }
    ScriptMenu* menu = LookupMenu(name);
    if (!menu) return ReportThreadError(line, Msg::MenuMissing, name);
    if (menu == &TrayMenu()) return ReportThreadError(line, Msg::Param2Invalid, name);
    // Built before the window is touched, so a failure leaves the present bar in place.
    HMENU bar = BuildMenuHandle(*menu, MenuForm::MenuBar);
    if (!bar) return ReportThreadError(line, Msg::OutOfMemory);
    SetMenu(window.hwnd, bar);
    window.menuBar = menu;
    return ExecResult::Ok;
}

}  // namespace

ExecResult GuiCommand(ScriptLine* line) {
    const wchar_t* sub = nullptr;
    const int index = WindowPrefix(ArgText(0), sub);
    if (index < 0) return ReportThreadError(line, Msg::GuiMaxWindowNumber);
    const wchar_t* p2 = ArgText(1);
    const wchar_t* p3 = ArgText(2);
    const wchar_t* p4 = ArgText(3);
    // Null when the window does not exist yet; the steps below decide whether it is made.
    GuiWindow* window = GuiWindowAt(index);

    // Destroy and Default are dealt with before the window is needed, so neither one creates it.
    if (Is(sub, L"Destroy")) {
        if (window) GuiWindowDestroy(*window);
        return ExecResult::Ok;
    }
    if (Is(sub, L"Default")) {
        // Just the number is stored, so a window can be the default before it exists.
        CurrentThread().DefaultGuiNumber = index;
        return ExecResult::Ok;
    }
    // An empty sub-command counts as options too.
    const bool isOptions = !*sub || *sub == L'+' || *sub == L'-';
    // Names are checked before a window can be made, so a misspelt sub-command does not leave a
    // new window behind.
    if (!isOptions && !Is(sub, L"Add") && !Is(sub, L"Show") && !Is(sub, L"Submit") && !Is(sub, L"Cancel") &&
        !Is(sub, L"Hide") && !Is(sub, L"Minimize") && !Is(sub, L"Maximize") && !Is(sub, L"Restore") &&
        !Is(sub, L"Margin") && !Is(sub, L"Font") && !Is(sub, L"Color") && !Is(sub, L"Flash") &&
        !Is(sub, L"Menu") && !Is(sub, L"Tab") && !Is(sub, L"ListView") && !Is(sub, L"TreeView"))
        return ReportThreadError(line, Msg::Param1Invalid);

    if (!window) {
        // This option asks whether the window exists, so it must not create it; the answer is an
        // empty last found window.
        if (isOptions && !_wcsnicmp(sub, L"+LastFoundExist", 15)) {
            CurrentThread().LastFoundWindow = nullptr;
            return ExecResult::Ok;
        }
        // These act on a window that is already there. Without one there is nothing to do, which
        // is not an error.
        if (Is(sub, L"Submit") || Is(sub, L"Cancel") || Is(sub, L"Hide") || Is(sub, L"Minimize") ||
            Is(sub, L"Maximize") || Is(sub, L"Restore") || Is(sub, L"Flash"))
            return ExecResult::Ok;
        // Window options come before the window is made, so that an owner can be given.
        window = EnsureGuiWindow(line, index, !isOptions);
        // Past this point `window` is not null, and the branches below use it without a test.
        if (!window) return ExecResult::Fail;
    }

    if (isOptions) return GuiWindowOptions(line, *window, sub);
    if (Is(sub, L"Add")) return GuiAddControl(line, *window, p2, p3, p4);
    if (Is(sub, L"Show")) {
        GuiWindowShow(*window, p2, p3);
        return ExecResult::Ok;
    }
    if (Is(sub, L"Submit")) {
        // Submitting hides the window unless "NoHide" is given.
        GuiWindowSubmit(*window, !Is(p2, L"NoHide"));
        return ExecResult::Ok;
    }
    if (Is(sub, L"Cancel") || Is(sub, L"Hide")) {
        // Cancel and Hide do the same: the window and its controls stay and can be shown again.
        ShowWindow(window->hwnd, SW_HIDE);
        return ExecResult::Ok;
    }
    if (Is(sub, L"Minimize")) ShowWindow(window->hwnd, SW_MINIMIZE);
    else if (Is(sub, L"Maximize")) ShowWindow(window->hwnd, SW_SHOWMAXIMIZED);
    else if (Is(sub, L"Restore")) ShowWindow(window->hwnd, SW_RESTORE);
    else if (Is(sub, L"Flash")) FlashWindow(window->hwnd, !Is(p2, L"Off"));
    else if (Is(sub, L"Margin")) {
        // An empty parameter keeps that margin, so either one can be set alone.
        if (*p2) window->marginX = _wtoi(p2);
        if (*p3) window->marginY = _wtoi(p3);
    } else if (Is(sub, L"Font")) {
        // The result is handed back because setting the font can fail, unlike the branches that
        // fall through to Ok.
        return GuiSetFont(line, *window, p2, p3);
    } else if (Is(sub, L"Color")) {
        GuiSetColor(*window, p2, p3);
    } else if (Is(sub, L"Menu")) {
        return GuiSetMenuBar(line, *window, p2);
    } else if (Is(sub, L"Tab")) {
        return GuiSelectTab(line, *window, p2, p3, p4);
    } else if (Is(sub, L"ListView") || Is(sub, L"TreeView")) {
        (void)ChooseDefaultListControl(*window, GuiFindControl(*window, p2),
                                       Is(sub, L"ListView") ? GuiControlType::ListView : GuiControlType::TreeView);
    }
    // Menu bars and the default list and tree views come with the controls that need them.
    return ExecResult::Ok;
}

ExecResult GuiControlCommand(ScriptLine* line) {
    const wchar_t* sub = nullptr;
    const int index = WindowPrefix(ArgText(0), sub);
    if (index < 0) return ReportThreadError(line, Msg::GuiMaxWindowNumber);
    GuiWindow* window = GuiWindowAt(index);
    // A missing window and an unknown control both come out as -1 and are reported through
    // ErrorLevel, so the thread goes on.
    const int control = window ? GuiFindControl(*window, ArgText(1)) : -1;
    if (control < 0) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    HWND hwnd = window->controls[size_t(control)].hwnd;
    const wchar_t* value = ArgText(2);
    bool invert = false;
    // Branches that cannot fail leave this true; an unknown sub-command sets it to false in the
    // last branch.
    bool ok = true;
    if (!*sub) GuiControlSetContents(*window, control, value, false);
    else if (*sub == L'+' || *sub == L'-') ok = GuiControlOptions(line, *window, control, sub) == ExecResult::Ok;
    else if (Is(sub, L"Text")) GuiControlSetContents(*window, control, value, true);
    else if (Is(sub, L"Move") || Is(sub, L"MoveDraw")) {
        RECT rect;
        GetWindowRect(hwnd, &rect);
        // GetWindowRect answers in screen coordinates, while MoveWindow expects those of the
        // parent's client area. The rectangle is converted as two points, its top left and bottom
        // right corners.
        MapWindowPoints(nullptr, window->hwnd, reinterpret_cast<POINT*>(&rect), 2);
        // Starting from the present place and size lets the script name only what changes: "x10
        // w200" keeps y and h.
        int x = rect.left, y = rect.top, w = rect.right - rect.left, h = rect.bottom - rect.top;
        for (const wchar_t* p = value; *p;) {
            const wchar_t letter = wchar_t(towupper(*p));
            // Stepping past the letter before reading a number guarantees progress even when none
            // follows.
            ++p;
            wchar_t* end = nullptr;
            const long n = wcstol(p, &end, 10);
            // In "x10 w200" the space is tried as a letter, no number is found at "w", and the
            // loop goes on to read "w" with 200.
            if (end == p) continue;
            p = end;
            if (letter == L'X') x = int(n);
            else if (letter == L'Y') y = int(n);
            else if (letter == L'W') w = int(n);
            else if (letter == L'H') h = int(n);
        }
        MoveWindow(hwnd, x, y, w, h, TRUE);
        if (Is(sub, L"MoveDraw")) InvalidateRect(hwnd, nullptr, TRUE);
    } else if (Is(sub, L"Focus")) SetFocus(hwnd);
    else if (IsWithFlag(sub, L"Enable", invert)) EnableWindow(hwnd, !invert);
    else if (IsWithFlag(sub, L"Disable", invert)) EnableWindow(hwnd, invert);
    else if (IsWithFlag(sub, L"Show", invert) || IsWithFlag(sub, L"Hide", invert)) {
        GuiControlRec& rec = window->controls[size_t(control)];
        // Show, Show1 and Hide0 show the control; Show0, Hide and Hide1 hide it. `invert` alone
        // cannot tell, as it means the opposite for the two words.
        const bool show = Is(sub, L"Show") || Is(sub, L"Show1") || Is(sub, L"Hide0");
        // Remembered even when the control sits on a page that is not selected and nothing changes
        // on screen yet.
        rec.hiddenByScript = !show;
        // A control on a page that is not selected appears when its page does.
        if (!show || !GuiControlOnHiddenPage(*window, rec)) ShowWindow(hwnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
        // The controls on a tab's pages are separate windows, so they are brought into line after
        // the tab itself was shown or hidden.
        if (rec.type == GuiControlType::Tab) GuiShowTabPages(*window, rec.tabPage);
    }
    else if (Is(sub, L"Choose")) ok = GuiControlChoose(*window, control, value, false);
    else if (Is(sub, L"ChooseString")) ok = GuiControlChoose(*window, control, value, true);
    else if (Is(sub, L"Font")) {
        // The window's current font (Gui Font) goes to the control.
        SendMessageW(hwnd, WM_SETFONT, WPARAM(window->font), TRUE);
    } else ok = false;
    // True means a problem, hence the negation.
    SetErrorLevel(!ok);
    return ExecResult::Ok;
}

ExecResult GuiControlGetCommand(ScriptLine* line) {
    ScriptVar* output = ArgVariable(0);
    const wchar_t* sub = nullptr;
    const int index = WindowPrefix(ArgText(1), sub);
    if (index < 0) return ReportThreadError(line, Msg::GuiMaxWindowNumber);
    GuiWindow* window = GuiWindowAt(index);
    // Empties the output variable and sets ErrorLevel but returns Ok, so a failed query does not
    // end the thread.
    const auto fail = [&]() {
        if (output) (void)output->AssignText();
        SetErrorLevel(true);
        return ExecResult::Ok;
    };
    if (!window) return fail();
    // ErrorLevel is cleared after the assignment, as the last step of a successful query.
    const auto store = [&](const std::wstring& text) {
        if (output) ZRB_TRY(output->AssignText(text.c_str(), ptrdiff_t(text.size())));
        SetErrorLevel(false);
        return ExecResult::Ok;
    };
    // Handled before the name lookup below, because this query searches for the control instead of
    // being given one.
    if (Is(sub, L"Focus") || Is(sub, L"FocusV")) {
        HWND focus = GetFocus();
        for (size_t i = 0; i < window->controls.size(); ++i) {
            HWND hwnd = window->controls[i].hwnd;
            // The focus can be on a window inside the control, as with the edit field of a combo
            // box; that counts as the control.
            if (focus != hwnd && !IsChild(hwnd, focus)) continue;
            if (Is(sub, L"FocusV")) return store(VarName(window->controls[i].variable));
            wchar_t className[64];
            GetClassNameW(hwnd, className, 64);
            // Numbers the control among those of its class, in list order and including itself:
            // after a Button and an Edit, a second Edit gives "Edit2".
            int instance = 0;
            for (size_t j = 0; j <= i; ++j) {
                wchar_t other[64];
                GetClassNameW(window->controls[j].hwnd, other, 64);
                if (!_wcsicmp(other, className)) ++instance;
            }
            return store(std::wstring(className) + std::to_wstring(instance));
        }
        return fail();
    }
    // An empty control name means the output variable's own name.
    const wchar_t* name = *ArgText(2) ? ArgText(2) : VarName(output);
    const int control = GuiFindControl(*window, name);
    if (control < 0) return fail();
    HWND hwnd = window->controls[size_t(control)].hwnd;
    // Without a sub-command the query returns the control's contents.
    if (!*sub) return store(GuiControlContents(*window, control));
    if (Is(sub, L"Enabled")) return store(IsWindowEnabled(hwnd) ? L"1" : L"0");
    if (Is(sub, L"Visible")) return store(IsWindowVisible(hwnd) ? L"1" : L"0");
    // The handle is given as a decimal number.
    if (Is(sub, L"Hwnd")) return store(std::to_wstring(uintptr_t(hwnd)));
    if (Is(sub, L"Pos")) {
        RECT rect;
        GetWindowRect(hwnd, &rect);
        // Turns screen coordinates into those of the window's client area, the same ones that
        // GuiControl Move takes.
        MapWindowPoints(nullptr, window->hwnd, reinterpret_cast<POINT*>(&rect), 2);
        const std::wstring base = VarName(output);
        const int values[4] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        const wchar_t* suffixes[4] = {L"X", L"Y", L"W", L"H"};
        for (int i = 0; i < 4; ++i) {
            // Four variables are named after the output variable: with P they are PX, PY, PW and
            // PH. P itself is not assigned.
            const std::wstring varName = base + suffixes[i];
            ScriptVar* var = ResolveVariable(varName.c_str(), varName.size());
            if (!var) return ExecResult::Fail;
            ZRB_TRY(var->AssignInteger(values[i]));
        }
        SetErrorLevel(false);
        return ExecResult::Ok;
    }
    if (Is(sub, L"Text")) {
        const int length = GetWindowTextLengthW(hwnd);
        // One more character than the text needs, for the terminating null that GetWindowTextW
        // writes.
        std::wstring text(size_t(length) + 1, L'\0');
        // The count returned excludes the null and can be below the length announced, so the
        // string is cut to what was really copied.
        text.resize(size_t(GetWindowTextW(hwnd, &text[0], length + 1)));
        return store(text);
    }
    return fail();
}
