// GetKeyState: key and joystick states.
//
// Key names are resolved here with the key-name and scan-code name tables until the key
// module (input/key_names) offers the full name lookup; then KeyNameToKeyStateVk should
// become a call to it. Key states are read from the system; once the keyboard hook keeps
// its own logical and physical states, KeyIsDown is where it is consulted.
#include <windows.h>
#include <mmsystem.h>

#include <cwchar>

#include "expr/builtin_functions.h"
#include "expr/token_helpers.h"

namespace {

struct KeyNameRow {
    const wchar_t* Name;
    uint8_t Vk;
};

// Searched in order, case-insensitively.
constexpr KeyNameRow KeyNames[] = {
    {L"Numpad0", 0x60}, {L"Numpad1", 0x61}, {L"Numpad2", 0x62}, {L"Numpad3", 0x63}, {L"Numpad4", 0x64},
    {L"Numpad5", 0x65}, {L"Numpad6", 0x66}, {L"Numpad7", 0x67}, {L"Numpad8", 0x68}, {L"Numpad9", 0x69},
    {L"NumpadMult", 0x6A}, {L"NumpadDiv", 0x6F}, {L"NumpadAdd", 0x6B}, {L"NumpadSub", 0x6D},
    {L"NumpadDot", 0x6E}, {L"Numlock", 0x90}, {L"ScrollLock", 0x91}, {L"CapsLock", 0x14},
    {L"Escape", 0x1B}, {L"Esc", 0x1B}, {L"Tab", 0x09}, {L"Space", 0x20}, {L"Backspace", 0x08}, {L"BS", 0x08},
    {L"Enter", 0x0D}, {L"Return", 0x0D},
    {L"NumpadDel", 0x2E}, {L"NumpadIns", 0x2D}, {L"NumpadClear", 0x0C}, {L"NumpadUp", 0x26},
    {L"NumpadDown", 0x28}, {L"NumpadLeft", 0x25}, {L"NumpadRight", 0x27}, {L"NumpadHome", 0x24},
    {L"NumpadEnd", 0x23}, {L"NumpadPgUp", 0x21}, {L"NumpadPgDn", 0x22},
    {L"PrintScreen", 0x2C}, {L"CtrlBreak", 0x03}, {L"Pause", 0x13}, {L"Break", 0x13}, {L"Help", 0x2F},
    {L"Sleep", 0x5F}, {L"AppsKey", 0x5D},
    {L"LControl", 0xA2}, {L"RControl", 0xA3}, {L"LCtrl", 0xA2}, {L"RCtrl", 0xA3}, {L"LShift", 0xA0},
    {L"RShift", 0xA1}, {L"LAlt", 0xA4}, {L"RAlt", 0xA5}, {L"LWin", 0x5B}, {L"RWin", 0x5C},
    {L"Control", 0x11}, {L"Ctrl", 0x11}, {L"Alt", 0x12}, {L"Shift", 0x10},
    {L"F1", 0x70}, {L"F2", 0x71}, {L"F3", 0x72}, {L"F4", 0x73}, {L"F5", 0x74}, {L"F6", 0x75},
    {L"F7", 0x76}, {L"F8", 0x77}, {L"F9", 0x78}, {L"F10", 0x79}, {L"F11", 0x7A}, {L"F12", 0x7B},
    {L"F13", 0x7C}, {L"F14", 0x7D}, {L"F15", 0x7E}, {L"F16", 0x7F}, {L"F17", 0x80}, {L"F18", 0x81},
    {L"F19", 0x82}, {L"F20", 0x83}, {L"F21", 0x84}, {L"F22", 0x85}, {L"F23", 0x86}, {L"F24", 0x87},
    {L"LButton", 0x01}, {L"RButton", 0x02}, {L"MButton", 0x04}, {L"XButton1", 0x05}, {L"XButton2", 0x06},
    {L"WheelDown", 0x9E}, {L"WheelUp", 0x9F}, {L"WheelLeft", 0x9C}, {L"WheelRight", 0x9D},
    {L"Browser_Back", 0xA6}, {L"Browser_Forward", 0xA7}, {L"Browser_Refresh", 0xA8}, {L"Browser_Stop", 0xA9},
    {L"Browser_Search", 0xAA}, {L"Browser_Favorites", 0xAB}, {L"Browser_Home", 0xAC}, {L"Volume_Mute", 0xAD},
    {L"Volume_Down", 0xAE}, {L"Volume_Up", 0xAF}, {L"Media_Next", 0xB0}, {L"Media_Prev", 0xB1},
    {L"Media_Stop", 0xB2}, {L"Media_Play_Pause", 0xB3}, {L"Launch_Mail", 0xB4}, {L"Launch_Media", 0xB5},
    {L"Launch_App1", 0xB6}, {L"Launch_App2", 0xB7},
};
static_assert(sizeof(KeyNames) / sizeof(KeyNames[0]) == 109);

struct ScanNameRow {
    const wchar_t* Name;
    uint16_t Sc;
};

// Keys whose virtual key is shared with a numpad key, so they are named by scan code.
constexpr ScanNameRow ScanCodeNames[] = {
    {L"NumpadEnter", 0x11C}, {L"Delete", 0x153}, {L"Del", 0x153}, {L"Insert", 0x152}, {L"Ins", 0x152},
    {L"Up", 0x148}, {L"Down", 0x150}, {L"Left", 0x14B}, {L"Right", 0x14D}, {L"Home", 0x147},
    {L"End", 0x14F}, {L"PgUp", 0x149}, {L"PgDn", 0x151},
};

// Scan codes whose virtual key is fixed rather than asked of the system.
constexpr struct {
    uint16_t Sc;
    uint8_t Vk;
} FixedScanVks[] = {
    {0x1D, VK_LCONTROL}, {0x2A, VK_LSHIFT}, {0x38, VK_LMENU}, {0x37, VK_MULTIPLY}, {0x4A, VK_SUBTRACT},
    {0x4E, VK_ADD}, {0x47, VK_HOME}, {0x48, VK_UP}, {0x49, VK_PRIOR}, {0x4B, VK_LEFT}, {0x4C, VK_CLEAR},
    {0x4D, VK_RIGHT}, {0x4F, VK_END}, {0x50, VK_DOWN}, {0x51, VK_NEXT}, {0x52, VK_INSERT}, {0x53, VK_DELETE},
    {0x11C, VK_RETURN}, {0x11D, VK_RCONTROL}, {0x136, VK_RSHIFT}, {0x138, VK_RMENU}, {0x135, VK_DIVIDE},
    {0x145, VK_NUMLOCK},
};

bool SameWord(const wchar_t* name, size_t length, const wchar_t* word) {
    return std::wcslen(word) == length && _wcsnicmp(name, word, length) == 0;
}

int HexValue(const wchar_t* text, size_t length, size_t from) {
    if (from >= length) return -1;
    unsigned value = 0;
    for (size_t i = from; i < length; ++i) {
        const wchar_t c = text[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9') digit = unsigned(c - L'0');
        else if (c >= L'a' && c <= L'f') digit = unsigned(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F') digit = unsigned(c - L'A' + 10);
        else break;
        value = (value * 16 + digit) & 0xFFFF;
    }
    return int(value);
}

uint8_t VkOfScanCode(uint16_t sc) {
    for (const auto& row : FixedScanVks)
        if (row.Sc == sc) return row.Vk;
    return uint8_t(MapVirtualKeyW(sc & 0xFF, MAPVK_VSC_TO_VK));
}

uint16_t ScanCodeOfName(const wchar_t* name, size_t length) {
    for (const auto& row : ScanCodeNames)
        if (SameWord(name, length, row.Name)) return row.Sc;
    if (length > 2 && (name[0] == L'S' || name[0] == L's') && (name[1] == L'C' || name[1] == L'c')) {
        const int value = HexValue(name, length, 2);
        return value > 0 ? uint16_t(value & 0x1FF) : 0;
    }
    return 0;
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
    return JoyControl::None;
}

}  // namespace

uint8_t KeyNameToKeyStateVk(const wchar_t* name, size_t length) {
    if (!name || length == 0) return 0;
    if (length == 1) {
        if (name[0] == L'\n') return VK_RETURN;
        const SHORT scan = VkKeyScanExW(name[0], GetKeyboardLayout(0));
        return scan == -1 ? 0 : uint8_t(scan & 0xFF);
    }
    if ((name[0] == L'V' || name[0] == L'v') && (name[1] == L'K' || name[1] == L'k')) {
        const int value = HexValue(name, length, 2);
        if (value > 0) return uint8_t(value & 0xFF);
        return 0;
    }
    for (const auto& row : KeyNames)
        if (SameWord(name, length, row.Name)) return row.Vk;
    if (const uint16_t sc = ScanCodeOfName(name, length)) return VkOfScanCode(sc);
    return 0;
}

bool KeyIsDown(uint8_t vk, KeyStateMode mode) {
    if (vk >= 0x9C && vk <= 0x9F) return false;  // the wheel keys are never held
    if (mode == KeyStateMode::Toggle) return (GetKeyState(vk) & 1) != 0;
    // The system reports the physical mouse buttons; the logical primary button is the
    // right one when the buttons are swapped.
    if (mode == KeyStateMode::Logical && (vk == VK_LBUTTON || vk == VK_RBUTTON) && GetSystemMetrics(SM_SWAPBUTTON))
        vk = vk == VK_LBUTTON ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

bool ParseJoystickControl(const wchar_t* name, size_t length, JoystickControl& out) {
    out = JoystickControl{};
    size_t i = 0;
    int joystick = 1;
    if (i < length && name[i] >= L'0' && name[i] <= L'9') {
        joystick = 0;
        for (; i < length && name[i] >= L'0' && name[i] <= L'9'; ++i) {
            joystick = joystick * 10 + (name[i] - L'0');
            if (joystick > 16) return false;
        }
        if (joystick < 1) return false;
    }
    if (length - i < 4 || _wcsnicmp(name + i, L"Joy", 3) != 0) return false;
    i += 3;
    const wchar_t* rest = name + i;
    const size_t restLength = length - i;
    JoystickControl control;
    control.Joystick = joystick - 1;
    if (rest[0] >= L'0' && rest[0] <= L'9') {
        int button = 0;
        for (size_t k = 0; k < restLength; ++k) {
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

void ReadJoystickControl(const JoystickControl& control, ExprToken& result, wchar_t* buffer) {
    JOYCAPSW caps{};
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
    if (maximum > minimum) return ResultFloat(result, double(position) * 100.0 / double(maximum - minimum));
    ResultFloat(result, double(position));
}

void BuiltInGetKeyState(ExprToken& result, ExprToken* params[], int paramCount) {
    wchar_t* scratch = ScratchOf(result);
    wchar_t number[NumberTextChars];
    size_t length = 0;
    const wchar_t* name = TokenText(*params[0], number, &length);
    if (const uint8_t vk = KeyNameToKeyStateVk(name, length)) {
        wchar_t modeNumber[NumberTextChars];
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
