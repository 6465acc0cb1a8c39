// The common controls whose contents are not plain text (DateTime, MonthCal, Hotkey) and the
// notifications of tab, date, calendar, up-down and slider controls that become events.
#include <windows.h>

#include <commctrl.h>

#include <cwchar>
#include <cwctype>
#include <string>

#include "exec/timestamps.h"
#include "gui/gui_windows.h"
#include "input/key_names.h"
#include "values/script_var.h"

namespace {

// Moves values between scripts and the controls whose state is a date, a date range or a key
// combination, and turns some control notifications into events. GuiSpecialContents reads such a
// control and GuiSpecialSetContents writes it; both return false for other control types, so the
// caller can go on with its general handling. GuiSetupSpecialControl applies the initial text and
// choice through the same setters. GuiControlNotify and GuiControlScroll bring tab pages or
// variables up to date first and then post MsgGuiEvent, so the event is handled after the
// notification has returned.
std::wstring Stamp(const SYSTEMTIME& time, bool dateOnly) {
    wchar_t buffer[TimestampBufferSize] = {};
    FormatTimestamp(time, buffer);
    std::wstring text = buffer;
    if (dateOnly && text.size() > 8) text.resize(8);
    return text;
}

// The low word takes the kind and the high word the control's index, the split that LaunchGuiEvent
// undoes.
void PostControlEvent(GuiWindow& window, int index, int kind) {
    PostMessageW(window.hwnd, MsgGuiEvent, MAKEWPARAM(kind, index), 0);
}

// GuiFlagCancel counts as a label because LaunchGuiEvent hides the window for such a control even
// when it has no label.
bool HasLabel(const GuiControlRec& control) { return control.label || (control.flags & GuiFlagCancel); }

// A variable updated before the event's thread runs, as the thread reads it.
void UpdateVariable(GuiWindow& window, int index) {
    GuiControlRec& control = window.controls[size_t(index)];
    if (!control.variable) return;
    const std::wstring text = GuiControlContents(window, index);
    (void)control.variable->AssignText(text.c_str(), ptrdiff_t(text.size()));
}

// Sets a calendar's date or, for a multi-select one, "first-last".
bool SetMonthCal(HWND hwnd, const wchar_t* value) {
    // The first dash splits the value. Without one, or with nothing after it, range[1] stays a
    // copy of range[0], which makes a range of one day.
    const wchar_t* dash = wcschr(value, L'-');
    SYSTEMTIME range[2] = {};
    if (!ParseTimestamp(std::wstring_view(value, dash ? size_t(dash - value) : wcslen(value)), range[0])) return false;
    range[1] = range[0];
    if (dash && *(dash + 1) && !ParseTimestamp(dash + 1, range[1])) return false;
    // MCM_SETSELRANGE works on multi-select calendars and MCM_SETCURSEL on the others, so the
    // style picks the message. A single-date calendar ignores the second date.
    if (GetWindowLongW(hwnd, GWL_STYLE) & MCS_MULTISELECT)
        return SendMessageW(hwnd, MCM_SETSELRANGE, 0, LPARAM(range)) != 0;
    return SendMessageW(hwnd, MCM_SETCURSEL, 0, LPARAM(&range[0])) != 0;
}

bool SetDateTime(HWND hwnd, const wchar_t* value) {
    // GDT_NONE clears the date; the control accepts it only when it has the DTS_SHOWNONE style.
    if (!*value || !_wcsicmp(value, L"None")) return SendMessageW(hwnd, DTM_SETSYSTEMTIME, GDT_NONE, 0) != 0;
    SYSTEMTIME time = {};
    if (!ParseTimestamp(value, time)) return false;
    return SendMessageW(hwnd, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&time)) != 0;
}

// "^!+" modifiers then a key name (or "vkNN"), as the Hotkey command writes them.
bool SetHotkey(HWND hwnd, const wchar_t* value) {
    BYTE modifiers = 0;
    const wchar_t* p = value;
    // Testing p[1] keeps the last character out of the modifiers, so that it is looked up as a
    // key: "^!c" gives Control and Alt with the key "c", while a lone "^" is itself taken as the
    // key name.
    for (; *p && p[1]; ++p) {
        if (*p == L'^') modifiers |= HOTKEYF_CONTROL;
        else if (*p == L'+') modifiers |= HOTKEYF_SHIFT;
        else if (*p == L'!') modifiers |= HOTKEYF_ALT;
        else break;
    }
    // An empty value leaves vk at 0 and clears the hotkey. A name that is not found returns before
    // the message is sent, so the control keeps its old hotkey.
    const uint8_t vk = *p ? LookupVkByName(p, wcslen(p), true, false, GetKeyboardLayout(0), nullptr) : 0;
    if (*p && !vk) return false;
    SendMessageW(hwnd, HKM_SETHOTKEY, MAKEWORD(vk, modifiers), 0);
    return true;
}

std::wstring HotkeyText(HWND hwnd) {
    const WORD hotkey = WORD(SendMessageW(hwnd, HKM_GETHOTKEY, 0, 0));
    const uint8_t vk = LOBYTE(hotkey);
    const BYTE modifiers = HIBYTE(hotkey);
    std::wstring text;
    if (modifiers & HOTKEYF_CONTROL) text += L'^';
    if (modifiers & HOTKEYF_SHIFT) text += L'+';
    if (modifiers & HOTKEYF_ALT) text += L'!';
    if (!vk) return text;
    wchar_t name[64] = {};
    KeyDisplayNameWith(0, vk, name, 64, nullptr);
    // A key without a display name is written as its code in two hexadecimal digits, so code 7
    // reads "vk07". A name of one letter is lowered instead, so Control with A reads "^a".
    if (!wcscmp(name, L"not found")) swprintf(name, 64, L"vk%02X", vk);
    else if (!name[1] && iswalpha(name[0])) name[0] = wchar_t(towlower(name[0]));
    return text + name;
}

}  // namespace

bool GuiSpecialContents(GuiControlRec& control, std::wstring& text) {
    switch (control.type) {
    case GuiControlType::DateTime: {
        SYSTEMTIME time = {};
        text = SendMessageW(control.hwnd, DTM_GETSYSTEMTIME, 0, LPARAM(&time)) == GDT_VALID ? Stamp(time, false) : L"";
        return true;
    }
    case GuiControlType::MonthCal: {
        if (GetWindowLongW(control.hwnd, GWL_STYLE) & MCS_MULTISELECT) {
            SYSTEMTIME range[2] = {};
            SendMessageW(control.hwnd, MCM_GETSELRANGE, 0, LPARAM(range));
            // Both ends are written even when they are equal, so a one-day selection reads as the
            // same day twice.
            text = Stamp(range[0], true) + L"-" + Stamp(range[1], true);
        } else {
            SYSTEMTIME time = {};
            SendMessageW(control.hwnd, MCM_GETCURSEL, 0, LPARAM(&time));
            text = Stamp(time, true);
        }
        return true;
    }
    case GuiControlType::Hotkey:
        text = HotkeyText(control.hwnd);
        return true;
    default:
        return false;
    }
}

// The result tells whether the control type was handled, not whether the value was accepted: a
// value that cannot be parsed leaves the control as it was and still gives true.
bool GuiSpecialSetContents(GuiControlRec& control, const wchar_t* value, bool asText) {
    switch (control.type) {
    case GuiControlType::DateTime:
        // The text form sets the display format ("ShortDate", "LongDate", "Time" or a pattern).
        if (asText) GuiSetDateTimeFormat(control.hwnd, value);
        else SetDateTime(control.hwnd, value);
        return true;
    case GuiControlType::MonthCal:
        SetMonthCal(control.hwnd, value);
        return true;
    case GuiControlType::Hotkey:
        SetHotkey(control.hwnd, value);
        return true;
    default:
        return false;
    }
}

void GuiSetDateTimeFormat(HWND hwnd, const wchar_t* format) {
    if (!*format || !_wcsicmp(format, L"ShortDate")) {
        SendMessageW(hwnd, DTM_SETFORMATW, 0, 0);
        return;
    }
    // Both format bits are cleared together so that LongDate and Time replace each other instead
    // of combining.
    LONG style = GetWindowLongW(hwnd, GWL_STYLE) & ~LONG(DTS_LONGDATEFORMAT | DTS_TIMEFORMAT);
    if (!_wcsicmp(format, L"LongDate")) {
        SetWindowLongW(hwnd, GWL_STYLE, style | DTS_LONGDATEFORMAT);
        SendMessageW(hwnd, DTM_SETFORMATW, 0, 0);
    } else if (!_wcsicmp(format, L"Time")) {
        SetWindowLongW(hwnd, GWL_STYLE, style | DTS_TIMEFORMAT);
        SendMessageW(hwnd, DTM_SETFORMATW, 0, 0);
    } else {
        SendMessageW(hwnd, DTM_SETFORMATW, 0, LPARAM(format));
    }
}

void GuiSetupSpecialControl(GuiControlRec& control, const wchar_t* text, const std::wstring& choose) {
    switch (control.type) {
    case GuiControlType::DateTime:
        GuiSetDateTimeFormat(control.hwnd, text);
        if (!choose.empty()) SetDateTime(control.hwnd, choose.c_str());
        break;
    case GuiControlType::MonthCal:
        if (!choose.empty()) SetMonthCal(control.hwnd, choose.c_str());
        else if (*text) SetMonthCal(control.hwnd, text);
        break;
    case GuiControlType::Hotkey:
        if (*text) SetHotkey(control.hwnd, text);
        break;
    default:
        break;
    }
}

bool GuiControlNotify(GuiWindow& window, int index, const NMHDR* header, LRESULT& result) {
    GuiControlRec& control = window.controls[size_t(index)];
    result = 0;
    switch (control.type) {
    case GuiControlType::Tab:
        if (header->code == TCN_SELCHANGE) {
            // The selection has already changed when TCN_SELCHANGE arrives, so GuiShowTabPages can
            // read the new page from the control. For a tab control, tabPage holds its own number.
            GuiShowTabPages(window, control.tabPage);
            if (HasLabel(control)) PostControlEvent(window, index, 1);
            return true;
        }
        return false;
    case GuiControlType::DateTime:
        if (header->code == DTN_DATETIMECHANGE) {
            if (HasLabel(control)) PostControlEvent(window, index, 1);
            return true;
        }
        return false;
    case GuiControlType::MonthCal:
        if (header->code == MCN_SELCHANGE) {
            if (HasLabel(control)) PostControlEvent(window, index, 1);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void GuiControlScroll(GuiWindow& window, HWND from, int code) {
    int index = -1;
    for (size_t i = 0; i < window.controls.size(); ++i)
        if (window.controls[i].hwnd == from) index = int(i);
    if (index < 0) return;
    GuiControlRec& control = window.controls[size_t(index)];
    if (control.type == GuiControlType::UpDown) {
        if (code != SB_THUMBPOSITION) return;  // each arrow click ends with SB_ENDSCROLL too
        UpdateVariable(window, index);
        if (HasLabel(control)) PostControlEvent(window, index, 1);
    } else if (control.type == GuiControlType::Slider) {
        const bool alt = (control.flags & GuiFlagAltSubmit) != 0;
        // Without AltSubmit only the end of a change counts: drags, keys and clicks all
        // finish with the end of tracking.
        if (!alt && code != TB_ENDTRACK) return;
        UpdateVariable(window, index);
        // With AltSubmit the kind is the scroll code plus 48: TB_ENDTRACK, which is 8, becomes 56.
        // The offset also keeps these kinds clear of 5 to 9, which LaunchGuiEvent takes as window
        // events.
        if (HasLabel(control)) PostControlEvent(window, index, alt ? code + 48 : 1);
    }
}
