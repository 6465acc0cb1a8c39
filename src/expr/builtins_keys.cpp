// GetKeyState: key and joystick states. Key names are those of keys/key_codes; the
// physical state comes from the keyboard and mouse hooks when they run (their source is
// registered from above), otherwise from the system.
#include <windows.h>
#include <mmsystem.h>

#include <cwchar>

#include "expr/builtin_functions.h"
#include "expr/token_helpers.h"
#include "keys/key_codes.h"

namespace {

// Answers a script's question about one key or joystick control. BuiltInGetKeyState tries the name
// as a key first and asks KeyIsDown; a name that is no key goes to ParseJoystickControl, and what
// that yields is read by ReadJoystickControl. A name that neither recognises gives the empty
// result. The one piece of shared state is the source pointer below, which KeyIsDown consults for
// physical queries; while it is null the system is asked.
PhysicalKeyStateSource g_physicalSource = nullptr;

// The lengths are compared first because _wcsnicmp looks at no more than `length` characters:
// without that test "Na" would match "Name". The name needs no terminator.
bool SameWord(const wchar_t* name, size_t length, const wchar_t* word) {
    return std::wcslen(word) == length && _wcsnicmp(name, word, length) == 0;
}

JoyControl AxisOrInfoControl(const wchar_t* word, size_t length) {
    constexpr struct {
        const wchar_t* Word;
        JoyControl Control;
    } Words[] = {
        {L"X", JoyControl::X}, {L"Y", JoyControl::Y}, {L"Z", JoyControl::Z}, {L"R", JoyControl::R},
        {L"U", JoyControl::U}, {L"V", JoyControl::V}, {L"POV", JoyControl::Pov}, {L"Name", JoyControl::Name},
        {L"Buttons", JoyControl::Buttons}, {L"Axes", JoyControl::Axes}, {L"Info", JoyControl::Info},
    };
    for (const auto& row : Words)
        if (SameWord(word, length, row.Word)) return row.Control;
    // None makes ParseJoystickControl reject the whole name.
    return JoyControl::None;
}

}  // namespace

// Replaces the earlier source; passing nullptr sends physical queries back to the system.
void SetPhysicalKeyStateSource(PhysicalKeyStateSource source) { g_physicalSource = source; }

bool KeyIsDown(uint8_t vk, KeyStateMode mode) {
    if (vk >= 0x9C && vk <= 0x9F) return false;  // the wheel keys are never held
    if (mode == KeyStateMode::Toggle) return (GetKeyState(vk) & 1) != 0;
    // The hook tells what the user holds apart from what the program sent or blocked.
    bool down = false;
    // A source that returns false has no answer for this key, so the query falls through to the
    // system state below.
    if (mode == KeyStateMode::Physical && g_physicalSource && g_physicalSource(vk, &down)) return down;
    // The system reports the physical mouse buttons; the logical primary button is the
    // right one when the buttons are swapped.
    if (mode == KeyStateMode::Logical && (vk == VK_LBUTTON || vk == VK_RBUTTON) && GetSystemMetrics(SM_SWAPBUTTON))
        vk = vk == VK_LBUTTON ? VK_RBUTTON : VK_LBUTTON;
    // The high bit means down at this moment; the other bits are masked off.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// Accepts an optional joystick number, "Joy", then a button number or a control word, in any
// letter case. "2Joy5" gives Joystick 1 (counted from zero) and Button 5; "JoyX" gives Joystick 0
// and the X axis. On false, `out` holds its defaults.
bool ParseJoystickControl(const wchar_t* name, size_t length, JoystickControl& out) {
    out = JoystickControl{};
    size_t i = 0;
    int joystick = 1;
    if (i < length && name[i] >= L'0' && name[i] <= L'9') {
        joystick = 0;
        for (; i < length && name[i] >= L'0' && name[i] <= L'9'; ++i) {
            joystick = joystick * 10 + (name[i] - L'0');
            // Testing inside the loop keeps a long run of digits from overflowing the int.
            if (joystick > 16) return false;
        }
        if (joystick < 1) return false;
    }
    // Four characters are "Joy" and at least one more, so rest[0] below lies within the name.
    if (length - i < 4 || _wcsnicmp(name + i, L"Joy", 3) != 0) return false;
    i += 3;
    const wchar_t* rest = name + i;
    const size_t restLength = length - i;
    JoystickControl control;
    control.Joystick = joystick - 1;
    if (rest[0] >= L'0' && rest[0] <= L'9') {
        int button = 0;
        for (size_t k = 0; k < restLength; ++k) {
            // Once the first character is a digit the rest must be digits too: "Joy1X" is refused.
            if (rest[k] < L'0' || rest[k] > L'9') return false;
            button = button * 10 + (rest[k] - L'0');
            if (button > 32) return false;
        }
        if (button < 1) return false;
        control.Control = JoyControl::Button;
        control.Button = button;
    } else {
        control.Control = AxisOrInfoControl(rest, restLength);
        if (control.Control == JoyControl::None) return false;
    }
    out = control;
    return true;
}

// `buffer` must hold at least MAXPNAMELEN + 1 characters, since a name that fills szPname gets its
// terminator after it.
void ReadJoystickControl(const JoystickControl& control, ExprToken& result, wchar_t* buffer) {
    JOYCAPSW caps{};
    // Zeroed capabilities let the queries go on: Name and Info become empty texts and the counts
    // 0.
    if (joyGetDevCapsW(UINT(control.Joystick), &caps, sizeof caps) != JOYERR_NOERROR) caps = JOYCAPSW{};

    switch (control.Control) {
    case JoyControl::Name: {
        const size_t length = wcsnlen(caps.szPname, MAXPNAMELEN);
        std::wmemcpy(buffer, caps.szPname, length);
        buffer[length] = L'\0';
        return ResultText(result, buffer);
    }
    case JoyControl::Buttons:
        return ResultInteger(result, caps.wNumButtons);
    case JoyControl::Axes:
        return ResultInteger(result, caps.wNumAxes);
    case JoyControl::Info: {
        size_t n = 0;
        if (caps.wCaps & JOYCAPS_HASZ) buffer[n++] = L'Z';
        if (caps.wCaps & JOYCAPS_HASR) buffer[n++] = L'R';
        if (caps.wCaps & JOYCAPS_HASU) buffer[n++] = L'U';
        if (caps.wCaps & JOYCAPS_HASV) buffer[n++] = L'V';
        if (caps.wCaps & JOYCAPS_HASPOV) {
            buffer[n++] = L'P';
            if (caps.wCaps & JOYCAPS_POV4DIR) buffer[n++] = L'D';
            if (caps.wCaps & JOYCAPS_POVCTS) buffer[n++] = L'C';
        }
        buffer[n] = L'\0';
        return ResultText(result, buffer);
    }
    // Axes, buttons and the POV need the live position, read below.
    default:
        break;
    }

    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    if (joyGetPosEx(UINT(control.Joystick), &info) != JOYERR_NOERROR) return ResultEmpty(result);

    DWORD position = 0;
    UINT minimum = 0, maximum = 0;
    switch (control.Control) {
    case JoyControl::Button:
        // Button is 1 to 32, so the shift stays within 0 to 31; button 3 tests bit 2.
        return ResultInteger(result, (info.dwButtons >> (control.Button - 1)) & 1);
    case JoyControl::Pov:
        if (info.dwPOV == 0xFFFF) return ResultText(result, L"-1");  // centred
        return ResultInteger(result, info.dwPOV);
    case JoyControl::X: position = info.dwXpos; minimum = caps.wXmin; maximum = caps.wXmax; break;
    case JoyControl::Y: position = info.dwYpos; minimum = caps.wYmin; maximum = caps.wYmax; break;
    case JoyControl::Z: position = info.dwZpos; minimum = caps.wZmin; maximum = caps.wZmax; break;
    case JoyControl::R: position = info.dwRpos; minimum = caps.wRmin; maximum = caps.wRmax; break;
    case JoyControl::U: position = info.dwUpos; minimum = caps.wUmin; maximum = caps.wUmax; break;
    case JoyControl::V: position = info.dwVpos; minimum = caps.wVmin; maximum = caps.wVmax; break;
    default: return ResultEmpty(result);
    }
    // On a range of 0 to 1000, position 250 gives 25.0. Without a usable range, as when the
    // capabilities could not be read, the raw position is returned.
    if (maximum > minimum) return ResultFloat(result, double(position) * 100.0 / double(maximum - minimum));
    ResultFloat(result, double(position));
}

void BuiltInGetKeyState(ExprToken& result, ExprToken* params[], int paramCount) {
    wchar_t* scratch = ScratchOf(result);
    wchar_t number[NumberTextChars];
    size_t length = 0;
    const wchar_t* name = TokenText(*params[0], number, &length);
    if (const uint8_t vk = KeyNameToVirtualKey(name, length)) {
        wchar_t modeNumber[NumberTextChars];
        // Only the first letter counts, so "Physical" works like "P"; an omitted, empty or unknown
        // mode means Logical.
        const wchar_t mode = paramCount > 1 ? TokenText(*params[1], modeNumber)[0] : L'\0';
        const KeyStateMode how = (mode == L'P' || mode == L'p')   ? KeyStateMode::Physical
                                 : (mode == L'T' || mode == L't') ? KeyStateMode::Toggle
                                                                  : KeyStateMode::Logical;
        return ResultInteger(result, KeyIsDown(vk, how) ? 1 : 0);
    }
    JoystickControl control;
    if (!ParseJoystickControl(name, length, control)) return ResultEmpty(result);
    ReadJoystickControl(control, result, scratch);
}
