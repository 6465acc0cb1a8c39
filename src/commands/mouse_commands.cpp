// MouseMove, MouseClick, MouseClickDrag and Click (through the mouse actions), and
// MouseGetPos with the window and the control under the pointer.
#include "commands/command_routines.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "input/click_options.h"
#include "input/key_names.h"
#include "input/mouse_actions.h"
#include "loader/script_line.h"
#include "values/script_var.h"

namespace {

// A set bit means the thread wants screen coordinates; MouseGetPosCommand reads a clear bit as
// "relative to the foreground window".
constexpr uint8_t CoordModeMouseBit = 2;
// Both names that CountClass compares are cut at this length, so the comparison stays like for
// like; buffers add one for the terminator.
constexpr size_t ClassNameMaxChars = 251;

int32_t NumberArg(const ScriptLine* line, int index, int32_t ifEmpty) {
    return ParseMouseNumber(ArgText(index), ArgLength(line, index), ifEmpty);
}

// `letter` must be an ASCII capital, because the lower-case form is computed from it: L'R' - L'A'
// + L'a' gives L'r'. Just the first character counts, so "R" and "relative" both match, while an
// empty argument yields the terminator and matches nothing.
bool FirstIs(int index, wchar_t letter) {
    const wchar_t c = ArgText(index)[0];
    return c == letter || c == wchar_t(letter - L'A' + L'a');
}

int32_t SpeedArg(const ScriptLine* line, int index) {
    return NumberArg(line, index, CurrentThread().DefaultMouseSpeed);
}

SendMode ThreadSendMode() { return SendMode(CurrentThread().SendMode); }

// A button name: unrecognised names are the left button.
uint8_t ButtonArg(const ScriptLine* line, int index, bool allowWheels) {
    const uint8_t vk = MouseButtonVk(ArgText(index), ArgLength(line, index), false, allowWheels);
    return vk ? vk : uint8_t(VK_LBUTTON);
}

// Written as hexadecimal text: "0x", at most 16 digits and the terminator make 19 characters,
// which fit the buffer of 24.
void StoreHandle(ScriptVar* var, HWND window) {
    wchar_t text[24];
    swprintf(text, 24, L"0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    (void)var->AssignText(text);
}

// State carried through EnumChildWindows. Point is in screen coordinates, as GetWindowRect's
// results are, and ChoiceRect has meaning only once Choice is set.
struct ControlSearch {
    POINT Point;
    HWND Choice = nullptr;
    RECT ChoiceRect{};
};

// Shared edges count as inside, so two equal rectangles contain each other.
bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// The squared distance is enough for comparing. The sums are widened to 64 bits so that large
// coordinates cannot overflow. For a rectangle from (10,0) to (30,10) and the point (15,5), the
// centre is (20,5) and the result 25.
int64_t DistanceToCentre(const RECT& r, POINT p) {
    const int64_t dx = (int64_t(r.left) + r.right) / 2 - p.x, dy = (int64_t(r.top) + r.bottom) / 2 - p.y;
    return dx * dx + dy * dy;
}

// Of the visible descendants under the point, the innermost; among overlapping siblings,
// the one whose centre is nearest.
BOOL CALLBACK ConsiderControl(HWND child, LPARAM data) {
    auto& s = *reinterpret_cast<ControlSearch*>(data);
    RECT rect;
    if (!IsWindowVisible(child) || !GetWindowRect(child, &rect) || !PtInRect(&rect, s.Point)) return TRUE;
    // A rectangle inside the current choice wins whatever its centre. The last test stops an
    // enclosing control, met later, from displacing a smaller one merely because its centre is
    // nearer. Of two equal rectangles the later one enumerated wins.
    if (!s.Choice || Contains(s.ChoiceRect, rect) ||
        (DistanceToCentre(rect, s.Point) < DistanceToCentre(s.ChoiceRect, s.Point) && !Contains(rect, s.ChoiceRect))) {
        s.Choice = child;
        s.ChoiceRect = rect;
    }
    return TRUE;
}

// Target and Class must be filled before the enumeration. Found stays 0 if the target is not
// reached.
struct ClassCount {
    HWND Target;
    wchar_t Class[ClassNameMaxChars + 1];
    int Seen = 0;
    int Found = 0;
};

// Numbers the target among the descendants of its class, in enumeration order: if two "Button"
// windows come before it, Seen reaches 3 and Found becomes 3. Returning FALSE then ends the
// enumeration.
BOOL CALLBACK CountClass(HWND child, LPARAM data) {
    auto& c = *reinterpret_cast<ClassCount*>(data);
    wchar_t name[ClassNameMaxChars + 1];
    if (!GetClassNameW(child, name, int(ClassNameMaxChars + 1)) || wcscmp(name, c.Class) != 0) return TRUE;
    ++c.Seen;
    if (child != c.Target) return TRUE;
    c.Found = c.Seen;
    return FALSE;
}

}  // namespace

ExecResult MouseMoveCommand(ScriptLine* line) {
    MouseRequest r;
    r.Action = MouseAction::Move;
    r.X = NumberArg(line, 0, CoordNotGiven);
    r.Y = NumberArg(line, 1, CoordNotGiven);
    r.Speed = SpeedArg(line, 2);
    // Only a fourth argument beginning with R makes the move relative.
    r.Relative = FirstIs(3, L'R');
    PerformMouseAction(r, ThreadSendMode());
    return ExecResult::Ok;
}

ExecResult MouseClickCommand(ScriptLine* line) {
    MouseRequest r;
    r.Action = MouseAction::Click;
    r.Button = ButtonArg(line, 0, true);
    r.X = NumberArg(line, 1, CoordNotGiven);
    r.Y = NumberArg(line, 2, CoordNotGiven);
    r.Count = NumberArg(line, 3, 1);
    r.Speed = SpeedArg(line, 4);
    // D presses without releasing, U releases without pressing; anything else, including an empty
    // argument, does both.
    r.Kind = FirstIs(5, L'D') ? ClickKind::Down : FirstIs(5, L'U') ? ClickKind::Up : ClickKind::DownAndUp;
    r.Relative = FirstIs(6, L'R');
    PerformMouseAction(r, ThreadSendMode());
    return ExecResult::Ok;
}

ExecResult MouseClickDragCommand(ScriptLine* line) {
    MouseRequest r;
    r.Action = MouseAction::Drag;
    // Wheels are disallowed here because a drag needs a button that can be held; text not
    // recognised falls back to the left button.
    r.Button = ButtonArg(line, 0, false);
    r.X = NumberArg(line, 1, CoordNotGiven);
    r.Y = NumberArg(line, 2, CoordNotGiven);
    r.X2 = NumberArg(line, 3, CoordNotGiven);
    r.Y2 = NumberArg(line, 4, CoordNotGiven);
    r.Speed = SpeedArg(line, 5);
    r.Relative = FirstIs(6, L'R');
    PerformMouseAction(r, ThreadSendMode());
    return ExecResult::Ok;
}

ExecResult ClickCommand(ScriptLine*) {
    PerformClickOptions(ArgText(0), ThreadSendMode());
    return ExecResult::Ok;
}

ExecResult MouseGetPosCommand(ScriptLine* line) {
    ScriptVar* xVar = ArgVariable(0);
    ScriptVar* yVar = ArgVariable(1);
    ScriptVar* windowVar = ArgVariable(2);
    ScriptVar* controlVar = ArgVariable(3);
    // Bit 1 accepts the window WindowFromPoint reports without a further search; bit 2 stores the
    // control's handle instead of its class name and number. A value of 3 does both.
    const int64_t flag = ArgToInteger(line, 4);

    POINT point{};
    GetCursorPos(&point);
    // `point` must stay in screen coordinates for the window lookups below; only the copy is
    // shifted. With the pointer at (500,300) and the foreground window at (200,100), the script
    // gets (300,200). If no rectangle can be read, the screen position is stored.
    POINT shown = point;
    if (!(CurrentThread().CoordModeBits & CoordModeMouseBit)) {
        RECT rect;
        HWND foreground = GetForegroundWindow();
        if (foreground && GetWindowRect(foreground, &rect)) {
            shown.x -= rect.left;
            shown.y -= rect.top;
        }
    }
    if (xVar) ZRB_TRY(xVar->AssignInteger(shown.x));
    if (yVar) ZRB_TRY(yVar->AssignInteger(shown.y));
    if (!windowVar && !controlVar) return ExecResult::Ok;

    HWND under = WindowFromPoint(point);
    if (!under) {
        if (windowVar) ZRB_TRY(windowVar->AssignText());
        if (controlVar) ZRB_TRY(controlVar->AssignText());
        return ExecResult::Ok;
    }
    HWND top = under;
    // Climbs only while the window is a child. GetParent on a popup can return its owner, so going
    // on from there would report a different window.
    while (GetWindowLongW(top, GWL_STYLE) & WS_CHILD) {
        HWND parent = GetParent(top);
        if (!parent) break;
        top = parent;
    }
    if (windowVar) StoreHandle(windowVar, top);
    if (!controlVar) return ExecResult::Ok;

    HWND control = under;
    // WindowFromPoint passes over disabled controls, so by default the descendants are examined by
    // rectangle. If none qualifies, its own answer stands.
    if (!(flag & 1)) {
        ControlSearch search;
        search.Point = point;
        EnumChildWindows(top, ConsiderControl, reinterpret_cast<LPARAM>(&search));
        if (search.Choice) control = search.Choice;
    }
    // The pointer is over the top window itself, so there is no control to name.
    if (control == top) return controlVar->AssignText();
    if (flag & 2) {
        StoreHandle(controlVar, control);
        return ExecResult::Ok;
    }
    ClassCount count;
    count.Target = control;
    if (!GetClassNameW(control, count.Class, int(ClassNameMaxChars + 1))) return controlVar->AssignText();
    EnumChildWindows(top, CountClass, reinterpret_cast<LPARAM>(&count));
    if (!count.Found) return controlVar->AssignText();
    // The class name followed by its number: the second "Edit" becomes "Edit2".
    const std::wstring classNN = count.Class + std::to_wstring(count.Found);
    return controlVar->AssignText(classNN.c_str(), ptrdiff_t(classNN.size()));
}
