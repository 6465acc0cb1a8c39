// Script-built windows and their controls (see gui_windows.h).
#include "gui/gui_windows.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>
#include <cwctype>

#include "base/messages.h"
#include "base/parse_color.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "events/scheduler.h"
#include "events/thread_state.h"
#include "gui/list_views.h"
#include "gui/script_menus.h"
#include "exec/prepare_args.h"
#include "names/labels.h"
#include "names/scopes.h"
#include "values/builtin_var_text.h"
#include "values/builtin_vars.h"
#include "values/script_var.h"

namespace {

// Creates the script's windows, turns their messages into script events, and reads, writes and
// sizes their controls. A GuiWindow is a heap record owned by its slot in g_windows:
// EnsureGuiWindow makes it, CreateGuiHandle gives it a window and GuiWindowDestroy ends both.
// GuiWindowProc finds the record by its handle and posts MsgGuiEvent; LaunchGuiEvent later checks
// whether the event may run and starts its thread. Controls are addressed by their index in the
// record, which the window procedure gets by subtracting 3 from the dialog id.
GuiWindow* g_windows[MaxGuiWindows] = {};
// Counts the filled slots of g_windows and must change together with them. At zero,
// GuiWindowOfHwnd and GuiDialogKeys return without a search.
int g_windowCount = 0;
bool g_classRegistered = false;
constexpr wchar_t GuiClassName[] = L"ZorbinGUI";

bool StartsWithI(const wchar_t* text, const wchar_t* prefix) { return !_wcsnicmp(text, prefix, wcslen(prefix)); }

// The control that is `hwnd` or holds it (the edit field of a combo box); -1 for none.
int ControlOfChild(GuiWindow& window, HWND hwnd) {
    // Climbs from the given window towards the script window and compares the controls at each
    // level. For the edit field inside a combo box the first round finds nothing, and the second,
    // with its parent, finds the combo box.
    for (; hwnd && hwnd != window.hwnd; hwnd = GetParent(hwnd))
        for (size_t i = 0; i < window.controls.size(); ++i)
            if (window.controls[i].hwnd == hwnd) return int(i);
    return -1;
}

// Posting lets the window procedure return before a label runs. MAKEWPARAM keeps 16 bits of the
// kind and of the control, and LaunchGuiEvent takes them apart again; info travels whole in
// lParam.
void PostEvent(GuiWindow& window, int kind, int control, LPARAM info) {
    PostMessageW(window.hwnd, MsgGuiEvent, MAKEWPARAM(kind, control), info);
}

// A control notification becomes an event when the control has a g-label or hides its window.
void ReportControlEvent(GuiWindow& window, int index, UINT code) {
    GuiControlRec& control = window.controls[size_t(index)];
    if (!control.label && !(control.flags & GuiFlagCancel)) return;
    // Kind 0 means the notification is of no interest and nothing is posted. Kind 1 stands for a
    // click or change and kind 2 for a double click.
    int kind = 0;
    LPARAM info = 0;
    switch (control.type) {
    case GuiControlType::Text:
    case GuiControlType::Picture:
        if (code == STN_CLICKED) kind = 1;
        else if (code == STN_DBLCLK) kind = 2;
        break;
    case GuiControlType::Button:
    case GuiControlType::CheckBox:
        if (code == BN_CLICKED) kind = 1;
        else if (code == BN_DOUBLECLICKED) kind = 2;
        break;
    case GuiControlType::Radio:
        // Only a button that ends up checked reports its click.
        if (code == BN_CLICKED && SendMessageW(control.hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) kind = 1;
        else if (code == BN_DOUBLECLICKED) kind = 2;
        break;
    case GuiControlType::DropDownList:
    case GuiControlType::ComboBox:
        if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) kind = 1;
        else if (code == CBN_DBLCLK) kind = 2;
        break;
    case GuiControlType::ListBox:
        if (code == LBN_SELCHANGE) kind = 1;
        else if (code == LBN_DBLCLK) {
            kind = 2;
            // The caret index counts from 0 and the event info from 1, so a double click on the
            // first item reports 1.
            info = LPARAM(SendMessageW(control.hwnd, LB_GETCARETINDEX, 0, 0) + 1);
        }
        break;
    case GuiControlType::Edit:
        if (code == EN_CHANGE) kind = 1;
        break;
    case GuiControlType::Hotkey:
        if (code == EN_CHANGE) {
            kind = 1;
            if (control.variable) {  // the thread reads the new hotkey from the variable
                const std::wstring text = GuiControlContents(window, index);
                (void)control.variable->AssignText(text.c_str(), ptrdiff_t(text.size()));
            }
        }
        break;
    default:
        break;
    }
    if (kind) PostEvent(window, kind, index, info);
}

LRESULT CALLBACK GuiWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    GuiWindow* window = GuiWindowOfHwnd(hwnd);
    // While CreateWindowExW runs, window.hwnd is not yet set, so the first messages of a new
    // window find no record and get the system's handling.
    if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Menu-bar items carry ids above those of the controls.
        if (!lParam && HIWORD(wParam) == 0 && id > MaxGuiControls + 2 && HandleGuiMenuCommand(window->index, UINT(id)))
            return 0;
        if (id == IDCANCEL && !lParam) {  // Escape through the dialog navigation
            if (window->escapeLabel) PostEvent(*window, 7, GuiWindowItself, 0);
            return 0;
        }
        // Control ids start at 3, above IDOK and IDCANCEL, so id 3 is control 0. The handle is
        // compared as well, so that an id alone cannot pass for a control of the window.
        const int index = id - 3;
        if (index >= 0 && size_t(index) < window->controls.size() && window->controls[size_t(index)].hwnd == HWND(lParam))
            ReportControlEvent(*window, index, HIWORD(wParam));
        return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (lParam) {
            GuiControlScroll(*window, HWND(lParam), LOWORD(wParam));
            return 0;
        }
        break;
    case WM_NOTIFY: {
        LRESULT answer = 0;
        // The list controls get the notification first and may supply the answer; what they do not
        // take goes on to GuiControlNotify.
        if (lParam && HandleListNotify(*window, *reinterpret_cast<const NMHDR*>(lParam), answer)) return answer;
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        const int index = int(header->idFrom) - 3;
        if (index >= 0 && size_t(index) < window->controls.size() && window->controls[size_t(index)].hwnd == header->hwndFrom) {
            LRESULT result = 0;
            if (GuiControlNotify(*window, index, header, result)) return result;
        }
        break;
    }
    case WM_ENTERMENULOOP:
        if (!MenuVisibleState()) SetMenuVisibleState(2);  // events wait until the menu closes
        break;
    case WM_EXITMENULOOP:
        SetMenuVisibleState(0);
        break;
    case WM_CONTEXTMENU:
        if (window->contextMenuLabel) {
            // An lParam of -1 means the menu was asked for from the keyboard and carries no
            // position, so the mouse position is used below to find the control.
            const bool keyboard = lParam == -1;
            HWND target = HWND(wParam);
            if (target == hwnd) {
                // Over the window itself the control under the point counts (disabled ones too).
                POINT point = {short(LOWORD(lParam)), short(HIWORD(lParam))};
                if (keyboard) GetCursorPos(&point);
                ScreenToClient(hwnd, &point);
                target = ChildWindowFromPointEx(hwnd, point, CWP_SKIPINVISIBLE);
            }
            int control = ControlOfChild(*window, target);
            PostEvent(*window, 9, control < 0 ? GuiWindowItself : control, keyboard ? 1 : 0);
        }
        return 0;
    case WM_DROPFILES: {
        HDROP dropped = HDROP(wParam);
        // Another program can post anything as the drop: a handle that does not lock is
        // not read (the system's drop functions would read through it unchecked).
        void* list = GlobalLock(dropped);
        if (!list) return 0;
        GlobalUnlock(dropped);
        // Without a label, or while an earlier drop is still waiting, the new files are let go at
        // once: the record has room for one drop.
        if (!window->dropFilesLabel || window->pendingDrop) {
            DragFinish(dropped);
            return 0;
        }
        // From here the record owns the drop handle, until FinishDrop or GuiWindowDestroy releases
        // it.
        window->pendingDrop = dropped;
        DragAcceptFiles(hwnd, FALSE);  // one drop at a time, until its thread has read it
        POINT point = {};
        DragQueryPoint(dropped, &point);
        const int control = ControlOfChild(*window, ChildWindowFromPointEx(hwnd, point, CWP_SKIPINVISIBLE));
        PostEvent(*window, 5, control < 0 ? GuiWindowItself : control, 0);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // A negative limit leaves the system's value in place. Both INT32_MIN, for no limit, and
        // SizeLimitCurrent, not yet settled, are negative.
        const auto apply = [](LONG& target, int limit) {
            if (limit >= 0) target = limit;
        };
        apply(info->ptMinTrackSize.x, window->minWidth);
        apply(info->ptMinTrackSize.y, window->minHeight);
        apply(info->ptMaxTrackSize.x, window->maxWidth);
        apply(info->ptMaxTrackSize.y, window->maxHeight);
        return 0;
    }
    case WM_DESTROY:
        // Destroyed by something other than Gui Destroy: the record goes the same way (the
        // window itself is already on its way).
        if (!window->destroying) {
            window->hwnd = nullptr;
            GuiWindowDestroy(*window);
        }
        return 0;
    case DM_GETDEFID:
        // The dialog navigation asks for the id of the button that Enter presses, so the index is
        // turned back into an id by adding 3.
        if (window->defaultButton >= 0) return MAKELRESULT(window->defaultButton + 3, DC_HASDEFID);
        return 0;
    case WM_CLOSE:
        // With no Close label the window is hidden, not destroyed: its record and controls remain
        // and it can be shown again.
        if (window->closeLabel) PostEvent(*window, 6, GuiWindowItself, 0);
        else ShowWindow(hwnd, SW_HIDE);
        return 0;
    case WM_SIZE:
        if (HWND bar = StatusBarOf(*window)) SendMessageW(bar, WM_SIZE, 0, 0);  // it keeps to the bottom edge
        // A size event has no control, so the control word carries the kind of sizing from wParam,
        // and info carries the packed client width and height.
        if (window->sizeLabel && !window->destroying)
            PostEvent(*window, 8, int(wParam), lParam);
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        HDC dc = HDC(wParam);
        const bool isEditLike = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
        const int index = ControlOfChild(*window, HWND(lParam));
        // 0xFF000000 stands for no colour of its own. It cannot clash with a real one, since an
        // RGB value has a zero top byte.
        COLORREF textColor = 0xFF000000;
        if (index >= 0) {
            const GuiControlRec& control = window->controls[size_t(index)];
            const GuiControlType type = control.type;
            // Combo boxes and drop-down lists keep the marker here, so a text colour set on them
            // is not applied by this path.
            if (type != GuiControlType::ComboBox && type != GuiControlType::DropDownList) textColor = control.textColor;
            if (textColor != 0xFF000000) SetTextColor(dc, textColor);
            // These draw their own background, which a null brush would leave unpainted.
            const bool canBeTransparent = type != GuiControlType::CheckBox && type != GuiControlType::Radio &&
                                          type != GuiControlType::ListBox && type != GuiControlType::Edit &&
                                          type != GuiControlType::Slider;
            // The order of these tests is a precedence: a transparent control comes before a
            // system background, and both come before the window's own brushes.
            if ((control.flags & GuiFlagTransparent) && canBeTransparent) {
                SetBkMode(dc, TRANSPARENT);
                return LRESULT(GetStockObject(NULL_BRUSH));
            }
            if (control.flags & GuiFlagSystemBackground) {
                const int system = isEditLike ? COLOR_WINDOW : COLOR_BTNFACE;
                SetBkColor(dc, GetSysColor(system));
                return LRESULT(GetSysColorBrush(system));
            }
        }
        // The brush returned still belongs to the window record; the system only paints with it.
        // SetWindowColor and GuiWindowDestroy delete it.
        if (isEditLike && window->controlBrush) {
            SetBkColor(dc, window->controlColor);
            return LRESULT(window->controlBrush);
        }
        if (!isEditLike && window->bgBrush) {
            SetBkColor(dc, window->bgColor);
            return LRESULT(window->bgBrush);
        }
        if (textColor != 0xFF000000) {
            // The system's handling would put its own text colour back.
            const int system = isEditLike ? COLOR_WINDOW : COLOR_BTNFACE;
            SetBkColor(dc, GetSysColor(system));
            return LRESULT(GetSysColorBrush(system));
        }
        break;
    }
    case WM_ERASEBKGND:
        if (window->bgBrush) {
            RECT rect;
            GetClientRect(hwnd, &rect);
            FillRect(HDC(wParam), &rect, window->bgBrush);
            // A nonzero answer tells the system that the background is done, so it does not paint
            // the class brush over it.
            return 1;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterGuiClass() {
    if (g_classRegistered) return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // Without CS_DBLCLKS the window itself would receive no double-click messages.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = GuiWindowProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(159));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Win32 takes a system colour as a class brush in the form of its index plus one.
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = GuiClassName;
    if (!RegisterClassExW(&wc)) {
        MessageBoxW(nullptr, L"RegClass", nullptr, MB_OK);
        return false;
    }
    g_classRegistered = true;
    return true;
}

ScriptLabel* EventLabel(const GuiWindow& window, const wchar_t* event) {
    // A label prefix replaces the whole beginning of the name. With the event "Close", the prefix
    // "My" gives "MyClose"; without a prefix the window at index 0 gives "GuiClose" and the one at
    // index 1 gives "2GuiClose".
    std::wstring name;
    if (!window.labelPrefix.empty()) name = window.labelPrefix;
    else if (window.index == 0) name = L"Gui";
    else name = std::to_wstring(window.index + 1) + L"Gui";
    name += event;
    return LookupLabel(name.c_str());
}

// The labels are looked up once and kept, so this must run again whenever the prefix changes, as
// GuiWindowOptions does.
void ResolveEventLabels(GuiWindow& window) {
    window.closeLabel = EventLabel(window, L"Close");
    window.escapeLabel = EventLabel(window, L"Escape");
    window.sizeLabel = EventLabel(window, L"Size");
    window.contextMenuLabel = EventLabel(window, L"ContextMenu");
    window.dropFilesLabel = EventLabel(window, L"DropFiles");
}

bool CreateGuiHwnd(GuiWindow& window) {
    if (!RegisterGuiClass()) return false;
    // The labels must be known before the window is made, because the DropFiles label decides
    // whether it accepts files from the start.
    ResolveEventLabels(window);
    if (window.dropFilesLabel) window.exStyle |= WS_EX_ACCEPTFILES;
    const wchar_t* title = Script().ScriptName ? Script().ScriptName : L"";
    // The window starts with no size or position; GuiWindowShow gives it both.
    window.hwnd = CreateWindowExW(window.exStyle, GuiClassName, title, window.style, 0, 0, 0, 0, window.owner,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    return window.hwnd != nullptr;
}

// ---- Layout helpers ----

// One coordinate option's number after its letters ("+n", "-n" or "n"); empty = 0.
int OptionNumber(const wchar_t* text) { return int(wcstol(text, nullptr, 0)); }

// chosen counts from 1, and 0 means no default. "Red|Green||Blue" gives three items and chosen =
// 2: the doubled bar stores Green, notes the count of 2 and skips its second half. Text left after
// the last delimiter becomes an item if it is not empty, so "a|b|" has two items.
bool SplitItems(const wchar_t* text, wchar_t delimiter, std::vector<std::wstring>& items, int& chosen) {
    chosen = 0;
    std::wstring current;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == delimiter) {
            if (p[1] == delimiter) {  // a doubled delimiter marks the item before it as the default
                items.push_back(current);
                chosen = int(items.size());
                current.clear();
                ++p;
                continue;
            }
            items.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) items.push_back(current);
    return true;
}

void LoadItems(GuiWindow& window, GuiControlRec& control, const wchar_t* text, bool replace) {
    const bool isList = control.type == GuiControlType::ListBox;
    const UINT reset = isList ? LB_RESETCONTENT : CB_RESETCONTENT;
    const UINT add = isList ? LB_ADDSTRING : CB_ADDSTRING;
    if (replace) SendMessageW(control.hwnd, reset, 0, 0);
    std::vector<std::wstring> items;
    int chosen = 0;
    SplitItems(text, window.delimiter, items, chosen);
    for (const std::wstring& item : items) SendMessageW(control.hwnd, add, 0, LPARAM(item.c_str()));
    if (chosen) {
        if (isList) {
            const LONG style = GetWindowLongW(control.hwnd, GWL_STYLE);
            // A list box with multiple selection does not answer LB_SETCURSEL, so its default is
            // set with LB_SETSEL. Both messages count items from 0, while chosen counts from 1.
            if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) SendMessageW(control.hwnd, LB_SETSEL, TRUE, chosen - 1);
            else SendMessageW(control.hwnd, LB_SETCURSEL, chosen - 1, 0);
        } else {
            SendMessageW(control.hwnd, CB_SETCURSEL, chosen - 1, 0);
        }
    }
}

std::wstring WindowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    // One more character leaves room for the terminator and makes text[0] valid for an empty
    // window. The string is then cut to what was really copied, as the reported length may be
    // larger than the text.
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(hwnd, &text[0], length + 1)));
    return text;
}

std::wstring ListItemText(HWND hwnd, bool isList, int item) {
    const LRESULT length = SendMessageW(hwnd, isList ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, item, 0);
    // LB_ERR and CB_ERR are negative, so an item that does not exist reads as empty text.
    if (length < 0) return L"";
    std::wstring text(size_t(length) + 1, L'\0');
    SendMessageW(hwnd, isList ? LB_GETTEXT : CB_GETLBTEXT, item, LPARAM(&text[0]));
    text.resize(wcslen(text.c_str()));
    return text;
}

// The old brush goes first, whatever the new text says. "Default", an empty text or a colour that
// parses to DefaultColor then leaves no brush, and the paint handlers fall back to the system's
// colours.
void SetWindowColor(COLORREF& color, HBRUSH& brush, const wchar_t* text) {
    if (brush) DeleteObject(brush);
    brush = nullptr;
    color = 0xFF000000;
    if (!*text || !_wcsicmp(text, L"Default")) return;
    const COLORREF parsed = ParseColor(text);
    if (parsed == DefaultColor) return;
    color = parsed;
    brush = CreateSolidBrush(color);
}

// One above INT32_MIN, so that it differs from the mark for no limit. FixSizeLimits replaces it
// with a real size.
constexpr int SizeLimitCurrent = INT32_MIN + 1;  // the window's size at the first Show

// What the frame adds to a client size, for the window's present styles.
SIZE FrameOverhead(const GuiWindow& window) {
    // Widening an empty client rectangle leaves just the frame: a result from (-8, -31) to (8, 8)
    // means 16 added to the width and 39 to the height. Without a window the answer is zero.
    RECT frame = {0, 0, 0, 0};
    if (window.hwnd)
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(window.hwnd, GWL_STYLE)), GetMenu(window.hwnd) != nullptr,
                           DWORD(GetWindowLongW(window.hwnd, GWL_EXSTYLE)));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// "MinSize"/"MaxSize": alone the size at the first Show (now when shown already); "WxH" a
// client size (either part may be missing), kept as a window size once the window has been
// shown; "-" no limit.
void SetSizeLimit(GuiWindow& window, const wchar_t* rest, bool set, int& limitW, int& limitH) {
    if (!set) {
        limitW = limitH = INT32_MIN;
        return;
    }
    if (!*rest) {
        if (window.neverShown || !window.hwnd) {
            limitW = limitH = SizeLimitCurrent;
        } else {
            RECT rect;
            GetWindowRect(window.hwnd, &rect);
            limitW = rect.right - rect.left;
            limitH = rect.bottom - rect.top;
        }
        return;
    }
    // Before the first show the frame is not added yet, because FixSizeLimits does so later;
    // adding it here too would count it twice.
    const SIZE overhead = window.neverShown ? SIZE{0, 0} : FrameOverhead(window);
    wchar_t* end = nullptr;
    // "300x200" sets both limits. For "x200" no digits are read, so end stays at the start, the
    // width limit is left alone and the x leads on to the height; "300" sets only the width.
    const long width = wcstol(rest, &end, 10);
    if (end != rest) limitW = int(width) + overhead.cx;
    if (*end == L'x' || *end == L'X') {
        const wchar_t* heightText = end + 1;
        const long height = wcstol(heightText, &end, 10);
        if (end != heightText) limitH = int(height) + overhead.cy;
    }
}

// At the first Show: limits given as client sizes become window sizes, "current" ones the
// window's size.
void FixSizeLimits(GuiWindow& window) {
    const SIZE overhead = FrameOverhead(window);
    RECT rect;
    GetWindowRect(window.hwnd, &rect);
    // Three cases: the mark for the current size takes the window's size, no limit stays as it is,
    // and a client size grows by the frame, so 300 with a 16-pixel frame becomes 316.
    const auto fix = [](int& limit, int extra, int current) {
        if (limit == SizeLimitCurrent) limit = current;
        else if (limit != INT32_MIN) limit += extra;
    };
    fix(window.minWidth, overhead.cx, rect.right - rect.left);
    fix(window.maxWidth, overhead.cx, rect.right - rect.left);
    fix(window.minHeight, overhead.cy, rect.bottom - rect.top);
    fix(window.maxHeight, overhead.cy, rect.bottom - rect.top);
}

// ---- Events ----

// Dropped files are let go and the window takes drops again.
void FinishDrop(GuiWindow& window) {
    // Does nothing when no drop is held, so it may be called more than once. The window takes
    // files again only while it still exists and has a DropFiles label.
    if (!window.pendingDrop) return;
    DragFinish(window.pendingDrop);
    window.pendingDrop = nullptr;
    if (window.hwnd && window.dropFilesLabel) DragAcceptFiles(window.hwnd, TRUE);
}

// Handles one posted event and returns true when its label's thread was run. Since the message
// waited in the queue, the window and the control index are checked again before use.
bool LaunchGuiEvent(const MSG& msg) {
    GuiWindow* window = GuiWindowOfHwnd(msg.hwnd);
    if (!window) return false;
    const int kind = LOWORD(msg.wParam);
    const int control = HIWORD(msg.wParam);
    ScriptLabel* label = nullptr;
    switch (kind) {
    case 6: label = window->closeLabel; break;
    case 7: label = window->escapeLabel; break;
    case 8: label = window->sizeLabel; break;
    case 9: label = window->contextMenuLabel; break;
    case 5: label = window->dropFilesLabel; break;
    default:
        if (size_t(control) >= window->controls.size()) return false;
        // A control with this flag hides the window and starts no thread, even if it has a label.
        if (window->controls[size_t(control)].flags & GuiFlagCancel) {
            ShowWindow(window->hwnd, SW_HIDE);
            return false;
        }
        label = window->controls[size_t(control)].label;
        break;
    }
    // One thread at a time for each window event (drops have their own hold) and control.
    const bool windowEvent = kind >= 6 && kind <= 8;
    // Kinds 5 to 9 belong to the window and the rest to a control, including the slider kinds from
    // 48 up. Kind 9, the context menu, is in neither group, so its threads are not held to one at
    // a time.
    const bool controlEvent = kind < 5 || kind > 9;
    if ((windowEvent && (window->runningEvents & (1 << (kind - 5)))) ||
        (controlEvent && (window->controls[size_t(control)].flags & GuiFlagRunning)))
        return false;
    const bool drop = kind == 5;
    // The index 0xFFFFFFFF asks DragQueryFileW for the number of files instead of a name.
    const UINT fileCount = drop && window->pendingDrop ? DragQueryFileW(window->pendingDrop, 0xFFFFFFFF, nullptr, 0) : 0;
    // A missing label, an empty drop, a full thread limit or a running thread of priority above 0
    // stops the event here. A drop must then be finished, or the window would refuse files from
    // then on.
    if (!label || !label->Line || (drop && !fileCount) || !ThreadLimitAllows(label->Line) || 0 < CurrentThread().Priority) {
        if (drop) FinishDrop(*window);
        return false;
    }
    // Carries what the new thread's setup needs into the callback, which captures nothing and so
    // gets it through the data pointer. It is filled before the thread starts, while the window is
    // known to exist.
    struct Context {
        int Kind, Control, Gui;
        LPARAM Info;
        HWND Hwnd;
        POINT Point;  // in client coordinates
        UINT Files;
    } context{kind, control, window->index, msg.lParam, window->hwnd, msg.pt, fileCount};
    if (drop) DragQueryPoint(window->pendingDrop, &context.Point);
    else ScreenToClient(window->hwnd, &context.Point);
    // Each window event has its own bit: kind 6 uses 1 << 1 = 2, kind 7 uses 4 and kind 8 uses 8.
    // The bit is cleared after the thread ends.
    if (windowEvent) window->runningEvents |= uint8_t(1 << (kind - 5));
    if (controlEvent) window->controls[size_t(control)].flags |= GuiFlagRunning;
    ArgSlotsBackup slots;
    // The event interrupts whatever line was being carried out, so the argument slots are saved
    // before its thread runs and put back afterwards.
    SaveArgSlots(slots);
    (void)RunEventThread(label, 0, [](ThreadState& thread, void* data) {
        const Context& c = *static_cast<Context*>(data);
        thread.EventGuiNumber = c.Gui;
        thread.DefaultGuiNumber = c.Gui;
        thread.LastFoundWindow = c.Hwnd;
        if (c.Kind == 8) {
            thread.GuiEvent = 0;
            thread.EventControlNumber = GuiWindowItself;
            // For a size event the control word held the kind of sizing and info the packed width
            // and height, so both are unpacked differently from the other events.
            thread.EventInfo = int32_t(c.Control);
            thread.GuiX = int32_t(c.Info);
        } else if (c.Kind == 5 || c.Kind == 9) {
            // The file list (A_GuiEvent) is read from the window's pending drop; a context
            // menu from the keyboard is "Normal", from the mouse "RightClick".
            thread.GuiEvent = c.Kind == 5 ? 5 : c.Info ? 1 : 3;
            thread.EventControlNumber = c.Control;
            thread.EventInfo = c.Kind == 5 ? int32_t(c.Files) : int32_t(c.Info);
            thread.GuiX = c.Point.x;
            thread.GuiY = c.Point.y;
        } else if (c.Kind >= 5 && c.Kind <= 9) {
            // Kinds 5, 8 and 9 were taken above, so this branch serves Close and Escape.
            thread.GuiEvent = 0;
            thread.EventControlNumber = GuiWindowItself;
            thread.EventInfo = int32_t(c.Info);
        } else {
            thread.GuiEvent = c.Kind;
            thread.EventControlNumber = c.Control;
            thread.EventInfo = int32_t(c.Info);
            thread.GuiX = c.Point.x;
            thread.GuiY = c.Point.y;
        }
    }, &context);
    RestoreArgSlots(slots);
    // The window may be gone, destroyed by the thread.
    if ((window = GuiWindowOfHwnd(msg.hwnd)) != nullptr) {
        if (drop) FinishDrop(*window);
        if (windowEvent) window->runningEvents &= uint8_t(~(1 << (kind - 5)));
        // The thread may have changed the list of controls, so the index is checked again before
        // its running flag is cleared.
        if (controlEvent && size_t(control) < window->controls.size())
            window->controls[size_t(control)].flags &= uint8_t(~GuiFlagRunning);
    }
    return true;
}

// A_GuiEvent of a drop-files thread: the dropped files, one per line; other events are
// told by the thread variables' own getter.
BuiltInGetter g_threadGuiEvent = nullptr;
size_t GetGuiEvent(wchar_t* buffer, const wchar_t* name) {
    const ThreadState& thread = CurrentThread();
    GuiWindow* window = GuiWindowAt(thread.EventGuiNumber);
    if (thread.GuiEvent != 5 || !window || !window->pendingDrop)
        return g_threadGuiEvent ? g_threadGuiEvent(buffer, name) : builtin_vars::PutText(buffer, L"");
    static std::wstring list;
    list.clear();
    const UINT count = DragQueryFileW(window->pendingDrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // With no buffer the call gives the length without the terminator, so one character is
        // added for it; the resize below removes it again.
        const UINT length = DragQueryFileW(window->pendingDrop, i, nullptr, 0);
        std::wstring file(size_t(length) + 1, L'\0');
        file.resize(DragQueryFileW(window->pendingDrop, i, &file[0], length + 1));
        if (i) list += L'\n';
        list += file;
    }
    return builtin_vars::PutText(buffer, list.c_str());
}

// Keys for a script window or its controls get the system's dialog navigation: Tab and the
// arrow keys move the focus, Enter presses the default button (DM_GETDEFID), Escape sends
// IDCANCEL (the Escape event).
bool GuiDialogKeys(MSG& msg) {
    if (!g_windowCount || !msg.hwnd) return false;
    for (GuiWindow* window : g_windows) {
        if (!window || !window->hwnd || (msg.hwnd != window->hwnd && !IsChild(window->hwnd, msg.hwnd))) continue;
        // The page keys are tried before IsDialogMessageW, so that Control with Tab changes the
        // page instead of being left to the ordinary focus movement.
        if (GuiTabPageKey(*window, msg)) return true;
        return IsDialogMessageW(window->hwnd, &msg) != 0;
    }
    return false;
}

size_t GetGuiControl(wchar_t* buffer, const wchar_t*) {
    const ThreadState& thread = CurrentThread();
    GuiWindow* window = GuiWindowAt(thread.EventGuiNumber);
    // An event of the window itself has no control in the list, so its number fails this range
    // test and the variable reads as empty.
    if (!window || thread.EventControlNumber < 0 || size_t(thread.EventControlNumber) >= window->controls.size())
        return builtin_vars::PutText(buffer, L"");
    const GuiControlRec& control = window->controls[size_t(thread.EventControlNumber)];
    // A control with a variable is named by that variable; the window text is used for the rest.
    if (control.variable) return builtin_vars::PutText(buffer, VarName(control.variable));
    static std::wstring text;
    text = WindowText(control.hwnd);
    return builtin_vars::PutText(buffer, text.c_str());
}

constexpr BuiltInVarRow GuiRows[] = {
    {L"A_GuiControl", GetGuiControl},
    {L"A_GuiControlEvent", GetGuiEvent},
    {L"A_GuiEvent", GetGuiEvent},
};

}  // namespace

GuiWindow* GuiWindowAt(int index) { return index >= 0 && index < MaxGuiWindows ? g_windows[index] : nullptr; }

GuiWindow* GuiWindowOfHwnd(HWND hwnd) {
    if (!hwnd || !g_windowCount) return nullptr;
    for (GuiWindow* window : g_windows)
        if (window && window->hwnd == hwnd) return window;
    return nullptr;
}

// Gives the existing record or makes a new one. The index must already be in range. With
// createHandle false the record has no window yet, which lets GuiWindowOptions set styles and
// owner before it is made; a null result means that creation failed and the record is gone.
GuiWindow* EnsureGuiWindow(ScriptLine* line, int index, bool createHandle) {
    if (g_windows[index]) return g_windows[index];
    GuiWindow* window = new GuiWindow;
    window->index = index;
    window->controls.reserve(16);
    GuiUseDefaultFont(*window);
    g_windows[index] = window;
    ++g_windowCount;
    if (createHandle && !CreateGuiHandle(line, *window)) return nullptr;
    return window;
}

// On failure the record is taken out of the table and deleted, so the caller's reference must not
// be used after false. A window that already exists is left as it is.
bool CreateGuiHandle(ScriptLine* line, GuiWindow& window) {
    if (window.hwnd) return true;
    if (CreateGuiHwnd(window)) return true;
    g_windows[window.index] = nullptr;
    --g_windowCount;
    delete &window;
    (void)ReportThreadError(line, Msg::GuiCannotCreateWindow);
    return false;
}

void GuiWindowDestroy(GuiWindow& window) {
    if (window.destroying) return;
    const int index = window.index;
    // Set before DestroyWindow, which sends WM_DESTROY while this call is still running; the flag
    // keeps GuiWindowProc from destroying the record a second time.
    window.destroying = true;
    ReleaseListControls(window);
    // Windows this one owns go first: the system would destroy them with it anyway, and
    // their records must not outlive their windows.
    for (GuiWindow* other : g_windows)
        if (other && other != &window && window.hwnd && other->owner == window.hwnd) GuiWindowDestroy(*other);
    // The menu bar belongs to its script menu: a window destroys the menu it still holds.
    if (window.hwnd && window.menuBar) SetMenu(window.hwnd, nullptr);
    window.menuBar = nullptr;
    if (window.hwnd) {
        ShowWindow(window.hwnd, SW_HIDE);
        // The record is still in the table during this call, so messages sent on the way find it.
        // Brushes, drop and pictures are released after the window that used them, and the record
        // goes last.
        DestroyWindow(window.hwnd);
    }
    if (window.bgBrush) DeleteObject(window.bgBrush);
    if (window.controlBrush) DeleteObject(window.controlBrush);
    if (window.pendingDrop) DragFinish(window.pendingDrop);
    window.pendingDrop = nullptr;
    for (GuiControlRec& control : window.controls) GuiFreePicture(control);
    g_windows[index] = nullptr;
    --g_windowCount;
    delete &window;
}

std::wstring GuiControlContents(GuiWindow& window, int index) {
    GuiControlRec& control = window.controls[size_t(index)];
    std::wstring special;
    // Date, calendar and hotkey controls are answered by GuiSpecialContents; the switch below
    // serves the rest.
    if (GuiSpecialContents(control, special)) return special;
    const bool alt = control.flags & GuiFlagAltSubmit;
    switch (control.type) {
    case GuiControlType::Edit: {
        std::wstring text = WindowText(control.hwnd), out;
        // Drops the CR of each CR LF pair, so a script sees line breaks as LF alone. A CR without
        // LF after it is kept. GuiControlSetContents does the reverse.
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) out += text[i];
        return out;
    }
    case GuiControlType::CheckBox:
    case GuiControlType::Radio: {
        const LRESULT state = SendMessageW(control.hwnd, BM_GETCHECK, 0, 0);
        return state == BST_CHECKED ? L"1" : state == BST_INDETERMINATE ? L"-1" : L"0";
    }
    case GuiControlType::DropDownList:
    case GuiControlType::ComboBox: {
        const int chosen = int(SendMessageW(control.hwnd, CB_GETCURSEL, 0, 0));
        if (control.type == GuiControlType::ComboBox) {
            std::wstring text = WindowText(control.hwnd);
            if (alt) {
                // With AltSubmit a combo box gives the position of the item equal to its text,
                // counted from 1. Text that was typed and matches no item is returned as it is.
                const int found = int(SendMessageW(control.hwnd, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str())));
                if (found != CB_ERR) return std::to_wstring(found + 1);
            }
            return text;
        }
        if (chosen == CB_ERR) return L"";
        return alt ? std::to_wstring(chosen + 1) : ListItemText(control.hwnd, false, chosen);
    }
    case GuiControlType::ListBox: {
        const LONG style = GetWindowLongW(control.hwnd, GWL_STYLE);
        // A multiple selection is joined with the window's delimiter: items 1 and 3 read "1|3"
        // with AltSubmit and the default bar, and their texts otherwise. No selection, or an
        // error, gives empty text.
        if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
            const int count = int(SendMessageW(control.hwnd, LB_GETSELCOUNT, 0, 0));
            if (count <= 0) return L"";
            std::vector<int> chosen(static_cast<size_t>(count), 0);
            SendMessageW(control.hwnd, LB_GETSELITEMS, count, LPARAM(chosen.data()));
            std::wstring out;
            for (size_t i = 0; i < chosen.size(); ++i) {
                if (i) out += window.delimiter;
                out += alt ? std::to_wstring(chosen[i] + 1) : ListItemText(control.hwnd, true, chosen[i]);
            }
            return out;
        }
        const int chosen = int(SendMessageW(control.hwnd, LB_GETCURSEL, 0, 0));
        if (chosen == LB_ERR) return L"";
        return alt ? std::to_wstring(chosen + 1) : ListItemText(control.hwnd, true, chosen);
    }
    case GuiControlType::UpDown:
        return std::to_wstring(int(SendMessageW(control.hwnd, UDM_GETPOS32, 0, 0)));
    case GuiControlType::Slider:
        return std::to_wstring(int(SendMessageW(control.hwnd, TBM_GETPOS, 0, 0)));
    case GuiControlType::Progress:
        return std::to_wstring(int(SendMessageW(control.hwnd, PBM_GETPOS, 0, 0)));
    case GuiControlType::Tab: {
        const int chosen = int(SendMessageW(control.hwnd, TCM_GETCURSEL, 0, 0));
        if (chosen < 0) return L"";
        if (alt) return std::to_wstring(chosen + 1);
        wchar_t text[256] = {};
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 255;
        SendMessageW(control.hwnd, TCM_GETITEMW, chosen, LPARAM(&item));
        return text;
    }
    // Lists and trees have no single value, so they read as empty; GuiWindowSubmit passes over
    // them as well.
    case GuiControlType::ListView:
    case GuiControlType::TreeView:
        return L"";
    default:
        return WindowText(control.hwnd);
    }
}

void GuiWindowSubmit(GuiWindow& window, bool hide) {
    const size_t count = window.controls.size();
    for (size_t i = 0; i < count; ++i) {
        GuiControlRec& control = window.controls[i];
        // Radio buttons wait for the second loop, since the value of one can depend on its whole
        // group.
        if (control.type == GuiControlType::Radio) continue;
        if (!control.variable || control.type == GuiControlType::ListView || control.type == GuiControlType::TreeView)
            continue;
        const std::wstring text = GuiControlContents(window, int(i));
        (void)control.variable->AssignText(text.c_str(), ptrdiff_t(text.size()));
    }
    // Radio buttons group by group: a group starts at a control with the group style.
    for (size_t i = 0; i < count;) {
        if (window.controls[i].type != GuiControlType::Radio) {
            ++i;
            continue;
        }
        // The group runs over neighbouring radio buttons and ends before another kind of control
        // or a button with WS_GROUP, which starts the next group.
        size_t end = i + 1;
        while (end < count && window.controls[end].type == GuiControlType::Radio &&
               !(GetWindowLongW(window.controls[end].hwnd, GWL_STYLE) & WS_GROUP))
            ++end;
        int withVar = 0, checked = 0, checkedPos = 0;
        ScriptVar* only = nullptr;
        for (size_t j = i; j < end; ++j) {
            if (window.controls[j].variable) {
                ++withVar;
                only = window.controls[j].variable;
            }
            if (SendMessageW(window.controls[j].hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) {
                ++checked;
                checkedPos = int(j - i + 1);
            }
        }
        // A group of several buttons with one variable among them stores the position of the
        // checked one: with three buttons and the second checked it gets 2. No checked button, or
        // more than one, gives 0. In other groups each variable gets 1 or 0 for its own button.
        if (end - i > 1 && withVar == 1) {
            (void)only->AssignInteger(checked == 1 ? checkedPos : 0);
        } else {
            for (size_t j = i; j < end; ++j)
                if (window.controls[j].variable)
                    (void)window.controls[j].variable->AssignText(
                        SendMessageW(window.controls[j].hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"1" : L"0");
        }
        i = end;
    }
    if (hide) ShowWindow(window.hwnd, SW_HIDE);
}

ExecResult GuiWindowOptions(ScriptLine* line, GuiWindow& window, const wchar_t* options) {
    // The styles before the command are kept, so that an existing window is touched below only if
    // an option really changed them.
    const DWORD oldStyle = window.style, oldEx = window.exStyle;
    bool lastFound = false, alwaysOnTopChanged = false;
    const wchar_t* p = options;
    while (*p) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (!*p) break;
        bool set = true;
        if (*p == L'+') ++p;
        else if (*p == L'-') {
            set = false;
            ++p;
        }
        const wchar_t* start = p;
        while (*p && *p != L' ' && *p != L'\t') ++p;
        const std::wstring word(start, size_t(p - start));
        const wchar_t* w = word.c_str();
        // "+" or no sign turns the bits on and "-" turns them off. Only the record changes here;
        // the window gets the result after the loop.
        const auto flag = [&](DWORD& bits, DWORD value) { bits = set ? (bits | value) : (bits & ~value); };
        if (!_wcsicmp(w, L"AlwaysOnTop")) {
            flag(window.exStyle, WS_EX_TOPMOST);
            alwaysOnTopChanged = true;
        } else if (StartsWithI(w, L"Owner")) {
            // The owner is fixed when the window is made.
            if (window.hwnd) continue;
            if (!set) {
                window.owner = nullptr;
            } else if (!w[5]) {
                window.owner = MainWindow();
            } else {
                const long number = wcstol(w + 5, nullptr, 10);
                GuiWindow* owner = number >= 1 && number <= MaxGuiWindows ? GuiWindowAt(int(number - 1)) : nullptr;
                // The owner must be another script window that already has a handle. On failure
                // the caller's reference is no longer valid, because the record is deleted before
                // the error is reported.
                if (!owner || owner == &window || !owner->hwnd) {
                    const int index = window.index;
                    g_windows[index] = nullptr;  // the record made for this command goes again
                    --g_windowCount;
                    delete &window;
                    return ReportThreadError(line, Msg::GuiInvalidOwner);
                }
                window.owner = owner->hwnd;
            }
        } else if (StartsWithI(w, L"MinSize") || StartsWithI(w, L"MaxSize")) {
            const bool isMin = (w[1] == L'i' || w[1] == L'I');
            int& limitW = isMin ? window.minWidth : window.maxWidth;
            int& limitH = isMin ? window.minHeight : window.maxHeight;
            SetSizeLimit(window, w + 7, set, limitW, limitH);
        } else if (!_wcsicmp(w, L"Border")) flag(window.style, WS_BORDER);
        else if (!_wcsicmp(w, L"Caption")) {
            flag(window.style, WS_CAPTION);
            // Removing the caption needs WS_POPUP, as the system gives an overlapped window a
            // caption regardless.
            if (!set) window.style |= WS_POPUP;
        } else if (StartsWithI(w, L"Delimiter")) {
            const wchar_t* rest = w + 9;
            window.delimiter = !*rest ? L'|' : !_wcsicmp(rest, L"Tab") ? L'\t' : !_wcsicmp(rest, L"Space") ? L' ' : *rest;
        } else if (!_wcsicmp(w, L"Disabled")) {
            flag(window.style, WS_DISABLED);
            if (window.hwnd) EnableWindow(window.hwnd, !set);
        } else if (StartsWithI(w, L"Label")) {
            if (set) {
                window.labelPrefix.assign(w + 5, wcsnlen(w + 5, 255));
                ResolveEventLabels(window);
            }
        } else if (StartsWithI(w, L"LastFound")) {
            lastFound = true;
        } else if (!_wcsicmp(w, L"MaximizeBox")) {
            flag(window.style, WS_MAXIMIZEBOX);
            // The system draws the maximize and minimize boxes only together with WS_SYSMENU, so
            // turning one on brings that style in.
            if (set) window.style |= WS_SYSMENU;
        } else if (!_wcsicmp(w, L"MinimizeBox")) {
            flag(window.style, WS_MINIMIZEBOX);
            if (set) window.style |= WS_SYSMENU;
        } else if (!_wcsicmp(w, L"OwnDialogs")) {
            CurrentThread().DialogOwnerGuiNumber = set ? window.index : 99;
        } else if (!_wcsicmp(w, L"Resize")) flag(window.style, WS_THICKFRAME | WS_MAXIMIZEBOX);
        else if (!_wcsicmp(w, L"SysMenu")) flag(window.style, WS_SYSMENU);
        else if (!_wcsicmp(w, L"Theme")) window.useTheme = set;
        else if (!_wcsicmp(w, L"ToolWindow")) flag(window.exStyle, WS_EX_TOOLWINDOW);
        else if ((w[0] == L'E' || w[0] == L'e') && iswdigit(w[1])) flag(window.exStyle, DWORD(wcstoul(w + 1, nullptr, 0)));
        else if (iswdigit(w[0])) flag(window.style, DWORD(wcstoul(w, nullptr, 0)));
        // Unknown words are ignored.
    }
    // If this fails, CreateGuiHandle has already deleted the record, so nothing after it may use
    // window.
    if (!window.hwnd) {
        // A window made by this command gets its styles (and owner) from the start.
        if (!CreateGuiHandle(line, window)) return ExecResult::Fail;
    } else if (window.style != oldStyle || window.exStyle != oldEx) {
        SetWindowLongW(window.hwnd, GWL_STYLE, LONG(window.style));
        SetWindowLongW(window.hwnd, GWL_EXSTYLE, LONG(window.exStyle));
        // The system caches the frame, so SWP_FRAMECHANGED is needed for changed borders to
        // appear. A hidden or minimized window is left without this redraw.
        if (IsWindowVisible(window.hwnd) && !IsIconic(window.hwnd))
            SetWindowPos(window.hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // SetWindowLongW cannot change the topmost state of an existing window; SetWindowPos with one
    // of these two handles does.
    if (alwaysOnTopChanged)
        SetWindowPos(window.hwnd, (window.exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Done last, because a window made by this very command gets its handle only above.
    if (lastFound) CurrentThread().LastFoundWindow = window.hwnd;
    return ExecResult::Ok;
}

// Sizes given are client sizes. They are read, completed from the controls or the present window,
// widened by the frame and then placed. At the first show the size limits are fixed after the
// move, so that a "current" limit takes the final size. The window must already have a handle.
void GuiWindowShow(GuiWindow& window, const wchar_t* options, const wchar_t* title) {
    if (*title) SetWindowTextW(window.hwnd, title);
    int show = IsIconic(window.hwnd) ? SW_RESTORE : IsZoomed(window.hwnd) ? SW_SHOW : SW_SHOWNORMAL;
    bool autoSize = false, centerX = false, centerY = false;
    // INT32_MIN marks an option that was not given, so that 0 and negative positions remain
    // usable.
    int x = INT32_MIN, y = INT32_MIN, w = INT32_MIN, h = INT32_MIN;
    for (const wchar_t* p = options; *p;) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (!*p) break;
        const wchar_t* start = p;
        while (*p && *p != L' ' && *p != L'\t') ++p;
        const std::wstring word(start, size_t(p - start));
        const wchar_t* o = word.c_str();
        // Whole words come before the one-letter options; otherwise "Hide" would be read as a
        // height.
        if (!_wcsicmp(o, L"AutoSize")) autoSize = true;
        else if (!_wcsicmp(o, L"Center")) centerX = centerY = true;
        else if (!_wcsicmp(o, L"Hide")) show = SW_HIDE;
        else if (!_wcsicmp(o, L"Minimize")) show = SW_MINIMIZE;
        else if (!_wcsicmp(o, L"Maximize")) show = SW_SHOWMAXIMIZED;
        else if (!_wcsicmp(o, L"NA")) show = SW_SHOWNA;
        else if (!_wcsicmp(o, L"NoActivate")) show = SW_SHOWNOACTIVATE;
        else if (!_wcsicmp(o, L"Restore")) show = SW_RESTORE;
        else if (o[0] == L'W' || o[0] == L'w') w = OptionNumber(o + 1);
        else if (o[0] == L'H' || o[0] == L'h') h = OptionNumber(o + 1);
        else if (o[0] == L'X' || o[0] == L'x') {
            if (!_wcsicmp(o + 1, L"Center")) centerX = true;
            else x = OptionNumber(o + 1);
        } else if (o[0] == L'Y' || o[0] == L'y') {
            if (!_wcsicmp(o + 1, L"Center")) centerY = true;
            else y = OptionNumber(o + 1);
        }
    }
    // Hiding comes first; the window is still sized and placed (the first-show rules too).
    if (show == SW_HIDE) ShowWindow(window.hwnd, SW_HIDE);
    const int marginX = window.marginX == INT32_MIN ? 0 : window.marginX;
    const int marginY = window.marginY == INT32_MIN ? 0 : window.marginY;
    RECT client;
    GetClientRect(window.hwnd, &client);
    const bool computedW = w == INT32_MIN, computedH = h == INT32_MIN;
    if (!IsIconic(window.hwnd)) {
        if (autoSize) {
            int right = 0, bottom = 0;
            for (const GuiControlRec& control : window.controls) {
                // Before the first show the window is hidden, so IsWindowVisible is false for all
                // its controls and cannot be used to leave some out. Later, hidden controls do not
                // count towards the size.
                if (control.type == GuiControlType::StatusBar || (!IsWindowVisible(control.hwnd) && !window.neverShown)) continue;
                RECT rect;
                GetWindowRect(control.hwnd, &rect);
                MapWindowPoints(nullptr, window.hwnd, reinterpret_cast<POINT*>(&rect), 2);
                if (rect.right > right) right = rect.right;
                if (rect.bottom > bottom) bottom = rect.bottom;
            }
            if (computedW) w = right + marginX;
            if (computedH) h = bottom + marginY;
        } else {
            // At the first show the size comes from the farthest control edge plus the margin: an
            // edge at 200 and a margin of 10 give 210. After that the present client size is kept.
            if (computedW) w = window.neverShown ? window.maxRight + marginX : client.right;
            if (computedH) h = window.neverShown ? window.maxBottom + marginY : client.bottom;
        }
    }
    if (window.neverShown) {
        if (x == INT32_MIN) centerX = true;
        if (y == INT32_MIN) centerY = true;
    }
    RECT frame = {0, 0, w, h};
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(window.hwnd, GWL_STYLE)), GetMenu(window.hwnd) != nullptr,
                       DWORD(GetWindowLongW(window.hwnd, GWL_EXSTYLE)));
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (window.neverShown) {
        // Only a computed size is cut to the work area; one given in the options is used as it
        // stands.
        if (computedW && width > work.right - work.left) width = work.right - work.left;
        if (computedH && height > work.bottom - work.top) height = work.bottom - work.top;
    }
    RECT current;
    GetWindowRect(window.hwnd, &current);
    // Centring uses the outer width: a work area from 0 to 1920 and a width of 400 give x = 760.
    // It replaces an x given in the same options.
    if (centerX) x = work.left + (work.right - work.left - width) / 2;
    if (centerY) y = work.top + (work.bottom - work.top - height) / 2;
    if (x == INT32_MIN) x = current.left;
    if (y == INT32_MIN) y = current.top;
    if (!IsIconic(window.hwnd) &&
        (x != current.left || y != current.top || width != current.right - current.left || height != current.bottom - current.top)) {
        // A maximized window is restored first, so that it does not keep the maximized state with
        // an ordinary size.
        if (IsZoomed(window.hwnd)) ShowWindow(window.hwnd, SW_RESTORE);
        MoveWindow(window.hwnd, x, y, width, height, IsWindowVisible(window.hwnd));
    }
    if (window.neverShown) {
        GuiShowAllTabPages(window);
        FixSizeLimits(window);
    }
    ShowWindow(window.hwnd, show);
    if (show == SW_SHOWNORMAL || show == SW_SHOWMAXIMIZED || show == SW_SHOW || show == SW_RESTORE) {
        if (GetForegroundWindow() != window.hwnd) SetForegroundWindow(window.hwnd);
        // At the first show the focus goes to the first control that takes Tab. Later shows leave
        // it where it was, so neverShown must not be cleared before this.
        if (window.neverShown) {
            for (const GuiControlRec& control : window.controls)
                if (GetWindowLongW(control.hwnd, GWL_STYLE) & WS_TABSTOP) {
                    SetFocus(control.hwnd);
                    break;
                }
        }
    }
    window.neverShown = false;
    MessagePump(PumpProcessWaiting, PumpMode::Wait);
}

// An empty colour text leaves that colour alone, while "Default" resets it. The redraw is needed
// because the brushes are read only when something is painted.
void GuiSetColor(GuiWindow& window, const wchar_t* windowColor, const wchar_t* controlColor) {
    if (*windowColor) SetWindowColor(window.bgColor, window.bgBrush, windowColor);
    if (*controlColor) SetWindowColor(window.controlColor, window.controlBrush, controlColor);
    if (window.hwnd) InvalidateRect(window.hwnd, nullptr, TRUE);
}

// Tries the names in a fixed order: variable, class with instance number, window text, handle. An
// earlier kind wins, so a control whose text is "Button2" is found by it only if no variable or
// class instance matches.
int GuiFindControl(GuiWindow& window, const wchar_t* name) {
    if (!*name) return -1;
    for (size_t i = 0; i < window.controls.size(); ++i)
        if (window.controls[i].variable && !_wcsicmp(VarName(window.controls[i].variable), name)) return int(i);
    // A class name and instance number ("Button2").
    wchar_t className[64];
    for (size_t i = 0; i < window.controls.size(); ++i) {
        GetClassNameW(window.controls[i].hwnd, className, 64);
        const size_t length = wcslen(className);
        if (!_wcsnicmp(name, className, length) && iswdigit(name[length])) {
            // Counts controls of the class in the order of the list: "Button2" gives the second
            // one whose class is Button. If there are fewer, the search goes on with the window
            // text.
            int instance = _wtoi(name + length), seen = 0;
            for (size_t j = 0; j < window.controls.size(); ++j) {
                wchar_t other[64];
                GetClassNameW(window.controls[j].hwnd, other, 64);
                if (!_wcsicmp(other, className) && ++seen == instance) return int(j);
            }
            break;
        }
    }
    for (size_t i = 0; i < window.controls.size(); ++i)
        if (!_wcsicmp(WindowText(window.controls[i].hwnd).c_str(), name)) return int(i);
    // A window handle in decimal or hexadecimal.
    wchar_t* end = nullptr;
    const unsigned long long handle = wcstoull(name, &end, 0);
    // The whole name must be a number other than 0, and the value must be the handle of one of
    // this window's controls.
    if (end && !*end && handle)
        for (size_t i = 0; i < window.controls.size(); ++i)
            if (window.controls[i].hwnd == HWND(uintptr_t(handle))) return int(i);
    return -1;
}

void GuiControlSetContents(GuiWindow& window, int index, const wchar_t* value, bool asText) {
    GuiControlRec& control = window.controls[size_t(index)];
    if (GuiSpecialSetContents(control, value, asText)) return;
    switch (control.type) {
    case GuiControlType::CheckBox:
    case GuiControlType::Radio:
        if (!asText) {
            const int state = _wtoi(value);
            SendMessageW(control.hwnd, BM_SETCHECK, state == 1 ? BST_CHECKED : state == -1 ? BST_INDETERMINATE : BST_UNCHECKED, 0);
            return;
        }
        // With asText the value is the button's caption, so it goes on to SetWindowTextW at the
        // end.
        break;
    case GuiControlType::DropDownList:
    case GuiControlType::ComboBox:
    case GuiControlType::ListBox:
        if (!asText) {
            // A leading delimiter replaces the list; otherwise the items are added.
            const bool replace = *value == window.delimiter;
            LoadItems(window, control, replace ? value + 1 : value, replace);
            return;
        }
        if (control.type == GuiControlType::DropDownList || control.type == GuiControlType::ListBox) {
            GuiControlChoose(window, index, value, true);
            return;
        }
        break;
    case GuiControlType::Edit: {
        // The control shows line breaks only as CR LF pairs.
        std::wstring text;
        for (const wchar_t* p = value; *p; ++p) {
            // A CR is put in only where none stands before the LF: "a" LF "b" gains one, and text
            // that already has pairs is unchanged.
            if (*p == L'\n' && (p == value || p[-1] != L'\r')) text += L'\r';
            text += *p;
        }
        SetWindowTextW(control.hwnd, text.c_str());
        return;
    }
    case GuiControlType::Picture:
        if (!asText) {
            GuiSetPicture(control, value, 0, 0, 0);
            return;
        }
        break;
    case GuiControlType::Progress:
        if (!asText) {
            int position = _wtoi(value);
            // A sign makes the number a step: at position 20, "+5" gives 25 and "-5" gives 15. The
            // slider and up-down cases work the same way.
            if (*value == L'+' || *value == L'-') position += int(SendMessageW(control.hwnd, PBM_GETPOS, 0, 0));
            SendMessageW(control.hwnd, PBM_SETPOS, WPARAM(position), 0);
            return;
        }
        break;
    case GuiControlType::Slider:
        if (!asText) {
            int position = _wtoi(value);
            if (*value == L'+' || *value == L'-') position += int(SendMessageW(control.hwnd, TBM_GETPOS, 0, 0));
            SendMessageW(control.hwnd, TBM_SETPOS, TRUE, position);
            return;
        }
        break;
    case GuiControlType::UpDown:
        if (!asText) {
            int position = _wtoi(value);
            if (*value == L'+' || *value == L'-') position += int(SendMessageW(control.hwnd, UDM_GETPOS32, 0, 0));
            SendMessageW(control.hwnd, UDM_SETPOS32, 0, position);
            return;
        }
        break;
    default:
        break;
    }
    SetWindowTextW(control.hwnd, value);
}

// Selects by position from 1 or, with byText, by the beginning of an item's text. Returns false
// when no such item exists or the control has no list of items.
bool GuiControlChoose(GuiWindow& window, int index, const wchar_t* value, bool byText) {
    GuiControlRec& control = window.controls[size_t(index)];
    bool notify = false;
    if (*value == L'|') {  // a leading bar also reports the change to the g-label
        notify = true;
        ++value;
    }
    int item = -1;
    const bool isList = control.type == GuiControlType::ListBox;
    if (control.type == GuiControlType::Tab) {
        item = byText ? -1 : _wtoi(value) - 1;
        if (byText) {
            const int count = int(SendMessageW(control.hwnd, TCM_GETITEMCOUNT, 0, 0));
            for (int i = 0; i < count && item < 0; ++i) {
                wchar_t text[256] = {};
                TCITEMW tab = {};
                tab.mask = TCIF_TEXT;
                tab.pszText = text;
                tab.cchTextMax = 255;
                SendMessageW(control.hwnd, TCM_GETITEMW, i, LPARAM(&tab));
                if (!_wcsnicmp(text, value, wcslen(value))) item = i;
            }
        }
        if (item < 0 || SendMessageW(control.hwnd, TCM_SETCURSEL, item, 0) < 0) return false;
        GuiShowTabPages(window, control.tabPage);
        if (notify) PostEvent(window, 1, index, 0);
        return true;
    }
    if (!isList && control.type != GuiControlType::DropDownList && control.type != GuiControlType::ComboBox) return false;
    // A start of -1 searches the whole list from the top, and a text matches any item that begins
    // with it.
    if (byText) item = int(SendMessageW(control.hwnd, isList ? LB_FINDSTRING : CB_FINDSTRING, WPARAM(-1), LPARAM(value)));
    else item = _wtoi(value) - 1;
    if (item < 0) return false;
    if (isList && (GetWindowLongW(control.hwnd, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) {
        if (SendMessageW(control.hwnd, LB_SETSEL, TRUE, item) == LB_ERR) return false;
    } else if (SendMessageW(control.hwnd, isList ? LB_SETCURSEL : CB_SETCURSEL, item, 0) == (isList ? LB_ERR : CB_ERR)) {
        return false;
    }
    // A selection made by message sends no notification of its own, so the change is passed on as
    // if the user had made it, with the same label check.
    if (notify) ReportControlEvent(window, index, isList ? LBN_SELCHANGE : CBN_SELCHANGE);
    return true;
}

void InstallGuiWindows() {
    // Connects this code to the message pump: MsgGuiEvent messages go to LaunchGuiEvent and keys
    // are offered to GuiDialogKeys.
    SetEventLauncher(MsgGuiEvent, LaunchGuiEvent);
    SetDialogKeyFilter(GuiDialogKeys);
    InitCommonControls();
}

void RegisterGuiVariables() {
    // Must come before the registration, which puts GetGuiEvent under the same name. Looked up
    // afterwards, the getter could be GetGuiEvent itself, which would then call itself without
    // end.
    g_threadGuiEvent = LookupBuiltInVar(L"A_GuiEvent", 10).Getter;
    RegisterBuiltInVars(GuiRows);
}
