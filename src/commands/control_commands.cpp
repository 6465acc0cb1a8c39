// The control commands: clicking, moving, positions, focus, texts, and the Control
// command's sub-commands. Every message to another program's control is sent with a
// time-out that gives up on a hung window.
#include <cwchar>
#include <string>

#include "base/chars.h"
#include "base/messages.h"
#include "core/error_report.h"
#include "events/message_pump.h"
#include "events/scheduler.h"
#include "events/thread_state.h"
#include "events/wait_condition.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"
#include "values/value_settings.h"
#include "windows/command_support.h"
#include "commands/command_routines.h"
#include "windows/control_locate.h"
#include "windows/window_activation.h"

#include <commctrl.h>

namespace {


// The control of a command: the window by the four texts at `title`.., then the control
// named in slot `control`. None (ErrorLevel left as the caller set it) when either is missing.
HWND FindControl(int control, int title, int text, int excludedTitle, int excludedText, HWND* windowOut = nullptr) {
    // The int parameters are argument slots, not values, because each command lays out its
    // arguments differently.
    HWND window = TargetWindow(TextsAt(title, text, excludedTitle, excludedText));
    // Stored before the check, so the caller gets null when no window was found and the window
    // itself when only the control is missing.
    if (windowOut) *windowOut = window;
    if (!window) return nullptr;
    return LocateControl(window, ArgText(control), CurrentThread());
}

// ---- ControlClick ----

enum class Button { Left, Right, Middle, X1, X2, WheelUp, WheelDown, WheelLeft, WheelRight, Invalid };

// An empty name means the left button. An unknown word gives Invalid, which ClickControl turns
// into an error before it does anything else.
Button ParseButton(const wchar_t* name) {
    struct Row { const wchar_t* Word; Button Value; };
    static const Row rows[] = {
        {L"", Button::Left}, {L"Left", Button::Left}, {L"L", Button::Left}, {L"Right", Button::Right},
        {L"R", Button::Right}, {L"Middle", Button::Middle}, {L"M", Button::Middle}, {L"X1", Button::X1},
        {L"X2", Button::X2}, {L"WheelUp", Button::WheelUp}, {L"WU", Button::WheelUp},
        {L"WheelDown", Button::WheelDown}, {L"WD", Button::WheelDown}, {L"WheelLeft", Button::WheelLeft},
        {L"WL", Button::WheelLeft}, {L"WheelRight", Button::WheelRight}, {L"WR", Button::WheelRight},
    };
    for (const Row& row : rows)
        if (EqualsWord(name, row.Word)) return row.Value;
    return Button::Invalid;
}

// A number as the options and positions write it, and where it ends.
int ReadNumber(const wchar_t*& p) {
    const wchar_t* start = p;
    if (*p == L'-' || *p == L'+') ++p;
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        p += 2;
        while (iswxdigit(*p)) ++p;
    } else {
        while (*p >= L'0' && *p <= L'9') ++p;
    }
    return int(TextToInteger(std::wstring(start, size_t(p - start)).c_str()));
}

// "X10 Y20" (blanks allowed around), the point relative to the window's top-left corner.
bool ParsePosition(const wchar_t* text, POINT& point) {
    const wchar_t* p = text;
    while (IsBlank(*p)) ++p;
    if (AsciiLower(*p) != L'x') return false;
    ++p;
    point.x = ReadNumber(p);
    while (IsBlank(*p)) ++p;
    if (AsciiLower(*p) != L'y') return false;
    ++p;
    point.y = ReadNumber(p);
    while (IsBlank(*p)) ++p;
    // Anything left after the second number makes the whole text invalid, so a control name that
    // merely begins like a position is not taken for one.
    return !*p;
}

struct ClickOptions {
    bool DownOnly = false, UpOnly = false, NoActivate = false, Position = false;
    // Tell a given 0 from no coordinate at all; without them X0 would be replaced by the middle of
    // the control.
    bool HaveX = false, HaveY = false;
    int X = 0, Y = 0;
};

// Scans without needing separators and skips what it doesn't know, so "NA X5 Y-3 D" and "nax5y-3d"
// give the same result. The longer words are consumed whole, which keeps their later letters from
// being read as options.
ClickOptions ParseClickOptions(const wchar_t* text) {
    ClickOptions options;
    for (const wchar_t* p = text; *p;) {
        const wchar_t c = AsciiLower(*p);
        if (c == L'n' && AsciiLower(p[1]) == L'a') {
            options.NoActivate = true;
            p += 2;
        } else if (c == L'p' && AsciiLower(p[1]) == L'o' && AsciiLower(p[2]) == L's') {
            options.Position = true;
            p += 3;
        } else if (c == L'd') {
            options.DownOnly = true;
            ++p;
        } else if (c == L'u') {
            options.UpOnly = true;
            ++p;
        } else if (c == L'x') {
            ++p;
            options.X = ReadNumber(p);
            options.HaveX = true;
        } else if (c == L'y') {
            ++p;
            options.Y = ReadNumber(p);
            options.HaveY = true;
        } else {
            ++p;
        }
    }
    return options;
}

ExecResult ClickControl(ScriptLine* line) {
    const Button button = ParseButton(ArgText(3));
    if (button == Button::Invalid)
        return ReportThreadError(line, Msg::InvalidMouseButton, ArgText(3));
    const int64_t clicks = ArgIsEmpty(4) ? 1 : ArgInteger(4);
    const ClickOptions options = ParseClickOptions(ArgText(5));
    // Failure is recorded first and cleared only on success, so each early return below reports it
    // without further code.
    SetErrorLevel(true);
    HWND window = TargetWindow(TextsAt(1, 2, 6, 7));
    if (!window) return ExecResult::Ok;
    // With Pos the first argument is not tried as a control name. Otherwise a name that matches
    // nothing falls through to be read as a position.
    HWND control = options.Position ? nullptr : LocateControl(window, ArgText(0), CurrentThread());
    POINT client{};
    if (control) {
        RECT rect;
        GetClientRect(control, &rect);
        // A client rectangle starts at 0,0, so half of right and bottom is the centre: 80 by 20
        // gives 40,10. X and Y replace each axis separately.
        client.x = options.HaveX ? options.X : rect.right / 2;
        client.y = options.HaveY ? options.Y : rect.bottom / 2;
    } else {
        POINT point;
        if (!ParsePosition(ArgText(0), point)) return ExecResult::Ok;
        RECT windowRect;
        GetWindowRect(window, &windowRect);
        POINT screen{windowRect.left + point.x, windowRect.top + point.y};
        // The position is relative to the window but messages need client coordinates of whichever
        // control lies there, hence the way through screen coordinates. A point over no child goes
        // to the window itself.
        control = ChildAtPoint(window, screen);
        if (!control) control = window;
        client = screen;
        ScreenToClient(control, &client);
    }
    // Zero or fewer clicks counts as success, but only after the target was found, so a missing
    // control is still reported.
    if (clicks < 1) {
        SetErrorLevel(false);
        return ExecResult::Ok;
    }
    bool attached = false;
    if (!options.NoActivate) {
        // Remembered so that input is detached at the end only if it was attached here.
        attached = AttachForInput(window);
        SetActiveWindow(window);
    }
    const LPARAM position = MAKELPARAM(client.x, client.y);
    // Relies on the order of the Button values: the four wheel directions must stay after the real
    // buttons. Invalid also sorts here but was turned away above.
    if (button >= Button::WheelUp) {
        // One notch is 120, and the clicks become a single message instead of a series: WheelDown
        // with 3 sends -360. Down and left are the negative directions.
        const int delta = int(120 * clicks) * (button == Button::WheelDown || button == Button::WheelLeft ? -1 : 1);
        const UINT message = button == Button::WheelUp || button == Button::WheelDown ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
        PostMessageW(control, message, MAKEWPARAM(0, WORD(short(delta))), position);
        RestControlDelay();
    } else {
        UINT down, up;
        WPARAM state;
        switch (button) {
        case Button::Right: down = WM_RBUTTONDOWN, up = WM_RBUTTONUP, state = MK_RBUTTON; break;
        case Button::Middle: down = WM_MBUTTONDOWN, up = WM_MBUTTONUP, state = MK_MBUTTON; break;
        case Button::X1: down = WM_XBUTTONDOWN, up = WM_XBUTTONUP, state = MK_XBUTTON1; break;
        case Button::X2: down = WM_XBUTTONDOWN, up = WM_XBUTTONUP, state = MK_XBUTTON2; break;
        default: down = WM_LBUTTONDOWN, up = WM_LBUTTONUP, state = MK_LBUTTON; break;
        }
        // The X buttons name themselves in the high word of both messages.
        const WPARAM which = button == Button::X1 ? MAKEWPARAM(0, XBUTTON1) : button == Button::X2 ? MAKEWPARAM(0, XBUTTON2) : 0;
        // Each click is a down and an up with a rest after each. D leaves out the up message and U
        // the down message, so a drag can be made from two commands; with both options nothing is
        // posted.
        for (int64_t i = 0; i < clicks; ++i) {
            if (!options.UpOnly) {
                PostMessageW(control, down, state | which, position);
                RestControlDelay();
            }
            if (!options.DownOnly) {
                // The button's state flag is left out here because the up message describes the
                // buttons still held after the release.
                PostMessageW(control, up, which, position);
                RestControlDelay();
            }
        }
    }
    if (attached) DetachInput(window);
    SetErrorLevel(false);
    return ExecResult::Ok;
}

// ---- Positions ----

// The control's window rectangle relative to the window's top-left corner (the nearest
// top-level ancestor's, when the control is the window itself).
bool ControlRectInWindow(HWND window, HWND control, RECT& rect, POINT& origin) {
    // A window measured against itself would give 0,0 every time, so its top-level ancestor is
    // used instead.
    HWND reference = control == window ? TopLevelAncestor(window) : window;
    RECT referenceRect;
    if (!GetWindowRect(reference, &referenceRect) || !GetWindowRect(control, &rect)) return false;
    origin = {referenceRect.left, referenceRect.top};
    return true;
}

ExecResult MoveControl(ScriptLine* line) {
    SetErrorLevel(true);
    HWND window;
    HWND control = FindControl(0, 5, 6, 7, 8, &window);
    if (!control) return ExecResult::Ok;
    RECT rect;
    POINT origin;
    if (!ControlRectInWindow(window, control, rect, origin)) return ExecResult::Ok;
    // Worked out in screen coordinates first. An empty X or Y keeps the present edge, which is
    // already a screen position, and a given one is added to the window's corner.
    POINT point{ArgIsEmpty(1) ? rect.left : origin.x + int(ArgInteger(1)),
                ArgIsEmpty(2) ? rect.top : origin.y + int(ArgInteger(2))};
    // MoveWindow wants a child's position in its parent's client area. With the window at 100 and
    // X 10 the point is 110 on the screen; if the parent's client area starts at 108, the child
    // moves to 2. GetParent can also return an owner, so WS_CHILD is tested before converting.
    if (HWND parent = GetParent(control); parent && (GetWindowLongW(control, GWL_STYLE) & WS_CHILD))
        ScreenToClient(parent, &point);
    const int width = ArgIsEmpty(3) ? rect.right - rect.left : int(ArgInteger(3));
    const int height = ArgIsEmpty(4) ? rect.bottom - rect.top : int(ArgInteger(4));
    if (!MoveWindow(control, point.x, point.y, width, height, TRUE)) return ExecResult::Ok;
    RestControlDelay();
    SetErrorLevel(false);
    return ExecResult::Ok;
}

// Leaves ErrorLevel alone. A control that isn't found shows only in the outputs, which are made
// empty.
ExecResult GetControlPos(ScriptLine* line) {
    HWND window;
    HWND control = FindControl(4, 5, 6, 7, 8, &window);
    RECT rect;
    POINT origin;
    // The rectangle and origin are filled in only when this is true, so they must not be read
    // before the found test in the loop.
    const bool found = control && ControlRectInWindow(window, control, rect, origin);
    for (int i = 0; i < 4; ++i) {
        ScriptVar* var = ArgVariable(i);
        // Outputs are optional, and each slot left out is skipped without disturbing the order x,
        // y, width, height.
        if (!var) continue;
        if (!found) {
            if (var->AssignText() != ExecResult::Ok) return ExecResult::Fail;
            continue;
        }
        const int64_t values[4] = {rect.left - origin.x, rect.top - origin.y, rect.right - rect.left,
                                   rect.bottom - rect.top};
        if (var->AssignInteger(values[i]) != ExecResult::Ok) return ExecResult::Fail;
    }
    return ExecResult::Ok;
}

// ---- Focus ----

ExecResult FocusControl(ScriptLine* line) {
    SetErrorLevel(true);
    HWND window;
    HWND control = FindControl(0, 1, 2, 3, 4, &window);
    if (!control) return ExecResult::Ok;
    // SetFocus works only on windows of the calling thread's own input queue, so the queues have
    // to be joined before it and parted after it.
    const bool attached = AttachForInput(window);
    if (SetFocus(control)) {
        SetErrorLevel(false);
        RestControlDelay();
    }
    if (attached) DetachInput(window);
    return ExecResult::Ok;
}

ExecResult GetControlFocus(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    // Emptied before the search, so that every failure below leaves an empty output and not the
    // value of an earlier call.
    if (AssignOutput(out, L"") != ExecResult::Ok) return ExecResult::Fail;
    SetErrorLevel(true);
    HWND window = TargetWindow(TextsAt(1, 2, 3, 4));
    if (!window) return ExecResult::Ok;
    const bool attached = AttachForInput(window);
    // The structure's size must be set before the call, or GetGUIThreadInfo fails.
    GUITHREADINFO info{sizeof info};
    HWND focused = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
    // The fallback sees another thread's focus only while the input queues are joined, so the
    // detach has to come after it.
    if (!focused) focused = GetFocus();
    if (attached) DetachInput(window);
    if (!focused) return ExecResult::Ok;
    const std::wstring name = ClassAndNumber(window, focused);
    if (name.empty()) return ExecResult::Ok;
    SetErrorLevel(false);
    // The output is assigned last, and its result is returned so that a failed assignment stops
    // the command.
    return AssignOutput(out, name);
}

// ---- Texts ----

ExecResult SetControlText(ScriptLine* line) {
    SetErrorLevel(true);
    HWND control = FindControl(0, 2, 3, 4, 5);
    if (!control) return ExecResult::Ok;
    DWORD_PTR reply = 0;
    // Windows copies the text for WM_SETTEXT into the receiving process, so a pointer from this
    // one can be passed. The call waits up to 5000 ms, less if the window is found to be hung.
    SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ArgText(1)), SMTO_ABORTIFHUNG, 5000, &reply);
    RestControlDelay();
    SetErrorLevel(false);
    return ExecResult::Ok;
}

ExecResult GetControlText(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    SetErrorLevel(true);
    HWND control = FindControl(1, 2, 3, 4, 5);
    if (!control) return AssignOutput(out, L"");
    // First call asks only for the length, the second below fetches the text. The control may
    // change in between, so the first result merely sizes the buffer.
    size_t length = ReadWindowTitleWithTimeout(control, nullptr, 0);
    const size_t limit = ValueConfig().MaxMemBytes / sizeof(wchar_t);
    // Keeps the text plus its terminator within the memory limit: with room for 100 characters, a
    // text of 200 is cut to 99.
    if (length + 1 > limit) length = limit - 1;
    std::wstring text(length + 1, L'\0');
    // Shrinks the string to what the second call returned, which drops the terminator's place and
    // any tail left unfilled.
    text.resize(length ? ReadWindowTitleWithTimeout(control, text.data(), text.size()) : 0);
    if (AssignOutput(out, text) != ExecResult::Ok) return ExecResult::Fail;
    SetErrorLevel(false);
    return ExecResult::Ok;
}

// ---- Control ----

enum class ControlCmd { Check, Uncheck, Enable, Disable, Show, Hide, Style, ExStyle, ShowDropDown, HideDropDown, TabLeft,
                        TabRight, Add, Delete, Choose, ChooseString, EditPaste, None };

// An unknown word gives None, and ControlAction then leaves ErrorLevel set without an error
// message.
ControlCmd ParseControlCmd(const wchar_t* word) {
    struct Row { const wchar_t* Word; ControlCmd Value; };
    static const Row rows[] = {
        {L"Check", ControlCmd::Check}, {L"Uncheck", ControlCmd::Uncheck}, {L"Enable", ControlCmd::Enable},
        {L"Disable", ControlCmd::Disable}, {L"Show", ControlCmd::Show}, {L"Hide", ControlCmd::Hide},
        {L"Style", ControlCmd::Style}, {L"ExStyle", ControlCmd::ExStyle}, {L"ShowDropDown", ControlCmd::ShowDropDown},
        {L"HideDropDown", ControlCmd::HideDropDown}, {L"TabLeft", ControlCmd::TabLeft},
        {L"TabRight", ControlCmd::TabRight}, {L"Add", ControlCmd::Add}, {L"Delete", ControlCmd::Delete},
        {L"Choose", ControlCmd::Choose}, {L"ChooseString", ControlCmd::ChooseString},
        {L"EditPaste", ControlCmd::EditPaste},
    };
    for (const Row& row : rows)
        if (EqualsWord(word, row.Word)) return row.Value;
    return ControlCmd::None;
}

// Asks for the state first, because a click toggles: clicking a box already in the wanted state
// would undo it. The result is true once the click is posted; the new state is not read back.
bool SetButtonCheck(HWND window, HWND control, bool wanted) {
    DWORD_PTR state = 0;
    if (!SendTimeout(control, BM_GETCHECK, 0, 0, state)) return false;
    // Only BST_CHECKED counts as checked, so a box in the indeterminate state is left as it is by
    // Uncheck and clicked by Check.
    if ((state == BST_CHECKED) == wanted) return true;
    // A click rather than BM_SETCHECK, so the program hears of the change as from the user.
    HWND target = control == window ? TopLevelAncestor(window) : window;
    const bool attached = AttachForInput(target);
    SetActiveWindow(target);
    RECT rect;
    GetClientRect(control, &rect);
    const LPARAM centre = MAKELPARAM(rect.right / 2, rect.bottom / 2);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageW(control, WM_LBUTTONUP, 0, centre);
    if (attached) DetachInput(target);
    return true;
}

// The first character selects the operation: plus sets bits, minus clears them, ^ flips them, and
// a bare number replaces the whole style. With a current style of 5, "+2" gives 7, "-4" gives 1
// and "^1" gives 4.
bool SetControlStyle(HWND control, const wchar_t* value, int which) {
    if (!*value) return false;
    const LONG current = GetWindowLongW(control, which);
    LONG wanted;
    switch (value[0]) {
    case L'+': wanted = current | LONG(TextToInteger(value + 1)); break;
    case L'-': wanted = current & ~LONG(TextToInteger(value + 1)); break;
    case L'^': wanted = current ^ LONG(TextToInteger(value + 1)); break;
    default: wanted = LONG(TextToInteger(value)); break;
    }
    // A style that already has the wanted value counts as success and needs no write or redraw.
    if (wanted != current) {
        // SetWindowLongW returns the previous value, so 0 may mean a failure or an old style of 0.
        // Clearing the last error beforehand is what lets the next line tell them apart.
        SetLastError(0);
        if (SetWindowLongW(control, which, wanted) == 0 && GetLastError() != 0) return false;
        // Read back because the change may be accepted and still not take effect. It fails only if
        // nothing changed, so a style applied in part passes.
        if (GetWindowLongW(control, which) == current) return false;
        InvalidateRect(control, nullptr, TRUE);
    }
    return true;
}

// Whether the control is a combo box (true) or a list box (false), from the Control text
// or, when that is empty, the control's class; neither fails.
bool ListFamily(HWND control, const wchar_t* controlText, bool& combo) {
    std::wstring text = controlText;
    if (text.empty()) {
        wchar_t cls[33];
        const int length = GetClassNameW(control, cls, 33);
        text.assign(cls, length > 0 ? size_t(length) : 0);
    }
    for (wchar_t& c : text) c = AsciiLower(c);
    // Combo is looked for first, so a name containing both words counts as a combo box.
    if (text.find(L"combo") != std::wstring::npos) combo = true;
    else if (text.find(L"list") != std::wstring::npos) combo = false;
    else return false;
    return true;
}

// The selection changed, told to the parent as the control itself would tell it.
bool NotifySelection(HWND control, bool combo) {
    HWND parent = GetParent(control);
    const int id = GetDlgCtrlID(control);
    // Without a parent or an ID the notification can't be addressed. Choose then reports failure
    // although the selection has already been made.
    if (!parent || !id) return false;
    DWORD_PTR reply = 0;
    const LPARAM from = reinterpret_cast<LPARAM>(control);
    if (!SendTimeout(parent, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE), from, reply))
        return false;
    return SendTimeout(parent, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELENDOK : LBN_DBLCLK), from, reply);
}

// The single-selection messages don't work on such lists, so Choose has to ask this before it
// picks LB_SETCURSEL or LB_SETSEL.
bool IsMultiSelect(HWND list) { return (GetWindowLongW(list, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

bool Choose(HWND control, const wchar_t* controlText, const wchar_t* value, bool byString) {
    bool combo = false;
    if (!ListFamily(control, controlText, combo)) return false;
    DWORD_PTR reply = 0;
    const LPARAM text = reinterpret_cast<LPARAM>(value);
    if (!byString) {
        const int64_t n = TextToInteger(value);
        if (n < 1) return false;
        // Scripts count items from 1 and the control from 0, so 3 selects index 2. Values below 1
        // were refused above, as an index of -1 would clear the selection instead.
        const WPARAM index = WPARAM(n - 1);
        if (combo) {
            // The reply is unsigned while CB_ERR is -1, hence the cast. A message that wasn't
            // answered and an answer of CB_ERR are both failures.
            if (!SendTimeout(control, CB_SETCURSEL, index, 0, reply) || LRESULT(reply) == CB_ERR) return false;
        } else if (IsMultiSelect(control)) {
            // Adds the item to the selection and leaves the items already selected as they are.
            if (!SendTimeout(control, LB_SETSEL, TRUE, LPARAM(index), reply) || LRESULT(reply) == LB_ERR) return false;
        } else if (!SendTimeout(control, LB_SETCURSEL, index, 0, reply) || LRESULT(reply) == LB_ERR) {
            return false;
        }
    } else if (combo) {
        if (!SendTimeout(control, CB_SELECTSTRING, WPARAM(1), text, reply) || LRESULT(reply) == CB_ERR) return false;
    } else if (IsMultiSelect(control)) {
        // LB_SELECTSTRING isn't meant for multiple selection, so this is done in two steps: find
        // the item, then select it. The -1 starts the search at the top, and an item matches when
        // it begins with the text, ignoring case.
        if (!SendTimeout(control, LB_FINDSTRING, WPARAM(-1), text, reply) || LRESULT(reply) == LB_ERR) return false;
        const LPARAM found = LPARAM(reply);
        if (!SendTimeout(control, LB_SETSEL, TRUE, found, reply) || LRESULT(reply) == LB_ERR) return false;
    } else if (!SendTimeout(control, LB_SELECTSTRING, WPARAM(1), text, reply) || LRESULT(reply) == LB_ERR) {
        return false;
    }
    return NotifySelection(control, combo);
}

void PressTab(HWND control, bool right, int64_t times) {
    const UINT vk = right ? VK_RIGHT : VK_LEFT;
    // The scan code goes into bits 16 to 23 of lParam, and the 1 joined to it below is the repeat
    // count.
    const LPARAM scan = LPARAM(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
    for (int64_t i = 0; i < times; ++i) {
        PostMessageW(control, WM_KEYDOWN, vk, 1 | scan);
        // A reference to the shared flag, not a copy. It is cleared while messages are pumped
        // between key down and key up, and must be put back before the next round.
        bool& allow = AllowInterruption();
        const bool saved = allow;
        allow = false;
        MessagePump(0, PumpMode::Wait);
        allow = saved;
        // Bits 30 and 31 mark the key as previously down and now being released, as in a real key
        // up.
        PostMessageW(control, WM_KEYUP, vk, 1 | scan | (LPARAM(1) << 30) | (LPARAM(1) << 31));
    }
}

// Each case either breaks with done telling how it went, or returns directly. ErrorLevel starts as
// failure and is cleared at the end only if done is still true, so a plain return means failure.
ExecResult ControlAction(ScriptLine* line) {
    SetErrorLevel(true);
    const ControlCmd cmd = ParseControlCmd(ArgText(0));
    if (cmd == ControlCmd::None) return ExecResult::Ok;
    HWND window;
    HWND control = FindControl(2, 3, 4, 5, 6, &window);
    if (!control) return ExecResult::Ok;
    const wchar_t* value = ArgText(1);
    DWORD_PTR reply = 0;
    bool done = true;
    switch (cmd) {
    case ControlCmd::Check:
    case ControlCmd::Uncheck: done = SetButtonCheck(window, control, cmd == ControlCmd::Check); break;
    case ControlCmd::Enable:
    // EnableWindow returns whether the window was disabled before, not whether the call worked,
    // and ShowWindow likewise reports earlier visibility. Neither result is used, so these cases
    // count as done.
    case ControlCmd::Disable: EnableWindow(control, cmd == ControlCmd::Enable); break;
    case ControlCmd::Show: ShowWindow(control, SW_SHOWNOACTIVATE); break;
    case ControlCmd::Hide: ShowWindow(control, SW_HIDE); break;
    case ControlCmd::Style:
    case ControlCmd::ExStyle:
        // A style change needs no rest: the control is redrawn at once.
        if (SetControlStyle(control, value, cmd == ControlCmd::Style ? GWL_STYLE : GWL_EXSTYLE)) SetErrorLevel(false);
        return ExecResult::Ok;
    case ControlCmd::ShowDropDown:
    case ControlCmd::HideDropDown:
        done = SendTimeout(control, CB_SHOWDROPDOWN, cmd == ControlCmd::ShowDropDown, 0, reply);
        break;
    case ControlCmd::TabLeft:
    // An empty value means one key press. A number below 1 sends none and still counts as success.
    case ControlCmd::TabRight: PressTab(control, cmd == ControlCmd::TabRight, *value ? TextToInteger(value) : 1); break;
    case ControlCmd::Add: {
        bool combo = false;
        if (!ListFamily(control, ArgText(2), combo)) return ExecResult::Ok;
        // CB_ERR and LB_ERR are both -1, and the out-of-space codes are both -2, so these two
        // tests serve list boxes too. The good replies are indexes from 0 up.
        done = SendTimeout(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(value), reply) &&
               LRESULT(reply) != CB_ERR && LRESULT(reply) != CB_ERRSPACE;
        break;
    }
    case ControlCmd::Delete: {
        bool combo = false;
        const int64_t n = TextToInteger(value);
        // Items are numbered from 1 as in Choose. Both tests come before the message, so a bad
        // number or an unknown kind of control changes nothing.
        if (n < 1 || !ListFamily(control, ArgText(2), combo)) return ExecResult::Ok;
        done = SendTimeout(control, combo ? CB_DELETESTRING : LB_DELETESTRING, WPARAM(n - 1), 0, reply) &&
               LRESULT(reply) != CB_ERR;
        break;
    }
    case ControlCmd::Choose:
    case ControlCmd::ChooseString: done = Choose(control, ArgText(2), value, cmd == ControlCmd::ChooseString); break;
    case ControlCmd::EditPaste:
        // Replaces the selected text, or inserts at the caret when nothing is selected. TRUE lets
        // the user undo it.
        done = SendTimeout(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(value), reply);
        break;
    case ControlCmd::None: return ExecResult::Ok;
    }
    // The rest is taken only after an action that worked, so a failed one returns without delay.
    if (!done) return ExecResult::Ok;
    RestControlDelay();
    SetErrorLevel(false);
    return ExecResult::Ok;
}

}  // namespace

ExecResult ControlClickCommand(ScriptLine* line) { return ClickControl(line); }
ExecResult ControlMoveCommand(ScriptLine* line) { return MoveControl(line); }
ExecResult ControlGetPosCommand(ScriptLine* line) { return GetControlPos(line); }
ExecResult ControlFocusCommand(ScriptLine* line) { return FocusControl(line); }
ExecResult ControlGetFocusCommand(ScriptLine* line) { return GetControlFocus(line); }
ExecResult ControlSetTextCommand(ScriptLine* line) { return SetControlText(line); }
ExecResult ControlGetTextCommand(ScriptLine* line) { return GetControlText(line); }
ExecResult ControlCommand(ScriptLine* line) { return ControlAction(line); }
