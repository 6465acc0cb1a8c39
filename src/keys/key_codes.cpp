/*
 * Translates between key names, virtual keys, scan codes and characters. Names are looked up in
 * two tables, one giving virtual keys and one giving scan codes for keys that share a virtual key
 * with the numpad; LookupVkByName can fall back on the second through LookupScByName and
 * VkOfScanCode. Characters go through the keyboard layout in CharVkForLayout. For codes, small
 * fixed tables are asked before the system. In the name and scan-code lookups 0 means "not found",
 * whereas CharVkForLayout reports it as -1.
 */
#include "keys/key_codes.h"

#include <cwchar>
#include <cwctype>

// ---- Tables ----

const KeyNameRow KeyNameTable[] = {
    {L"Numpad0", 0x60}, {L"Numpad1", 0x61}, {L"Numpad2", 0x62}, {L"Numpad3", 0x63}, {L"Numpad4", 0x64},
    {L"Numpad5", 0x65}, {L"Numpad6", 0x66}, {L"Numpad7", 0x67}, {L"Numpad8", 0x68}, {L"Numpad9", 0x69},
    {L"NumpadMult", 0x6A}, {L"NumpadDiv", 0x6F}, {L"NumpadAdd", 0x6B}, {L"NumpadSub", 0x6D},
    {L"NumpadDot", 0x6E}, {L"Numlock", 0x90}, {L"ScrollLock", 0x91}, {L"CapsLock", 0x14},
    // The first name of a key is its display name: Escape, Enter, Backspace.
    {L"Escape", 0x1B}, {L"Esc", 0x1B}, {L"Tab", 0x09}, {L"Space", 0x20}, {L"Backspace", 0x08}, {L"BS", 0x08},
    {L"Enter", 0x0D}, {L"Return", 0x0D},
    // With NumLock off the numpad keys send the navigation keys' virtual keys.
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
    {L"WheelDown", VkWheelDown}, {L"WheelUp", VkWheelUp}, {L"WheelLeft", VkWheelLeft},
    {L"WheelRight", VkWheelRight},
    {L"Browser_Back", 0xA6}, {L"Browser_Forward", 0xA7}, {L"Browser_Refresh", 0xA8}, {L"Browser_Stop", 0xA9},
    {L"Browser_Search", 0xAA}, {L"Browser_Favorites", 0xAB}, {L"Browser_Home", 0xAC}, {L"Volume_Mute", 0xAD},
    {L"Volume_Down", 0xAE}, {L"Volume_Up", 0xAF}, {L"Media_Next", 0xB0}, {L"Media_Prev", 0xB1},
    {L"Media_Stop", 0xB2}, {L"Media_Play_Pause", 0xB3}, {L"Launch_Mail", 0xB4}, {L"Launch_Media", 0xB5},
    {L"Launch_App1", 0xB6}, {L"Launch_App2", 0xB7},
};
const size_t KeyNameTableSize = sizeof KeyNameTable / sizeof KeyNameTable[0];

// Keys whose virtual key is shared with a numpad key while NumLock is off.
const ScanNameRow ScanNameTable[] = {
    {L"NumpadEnter", 0x11C}, {L"Delete", 0x153}, {L"Del", 0x153}, {L"Insert", 0x152}, {L"Ins", 0x152},
    {L"Up", 0x148}, {L"Down", 0x150}, {L"Left", 0x14B}, {L"Right", 0x14D}, {L"Home", 0x147},
    {L"End", 0x14F}, {L"PgUp", 0x149}, {L"PgDn", 0x151},
};
const size_t ScanNameTableSize = sizeof ScanNameTable / sizeof ScanNameTable[0];

namespace {

struct VkScanRow {
    uint8_t Vk;
    uint16_t Sc;
};

// Scan codes the system would answer wrongly or not at all (the numpad, the sided
// modifiers, the Win keys); used in both directions where the pairing is unique.
constexpr VkScanRow FixedScanOfVk[] = {
    {VK_LWIN, 0x15B}, {VK_RWIN, 0x15C},
    {VK_NUMPAD0, 0x52}, {VK_NUMPAD1, 0x4F}, {VK_NUMPAD2, 0x50}, {VK_NUMPAD3, 0x51}, {VK_NUMPAD4, 0x4B},
    {VK_NUMPAD5, 0x4C}, {VK_NUMPAD6, 0x4D}, {VK_NUMPAD7, 0x47}, {VK_NUMPAD8, 0x48}, {VK_NUMPAD9, 0x49},
    {VK_MULTIPLY, 0x37}, {VK_ADD, 0x4E}, {VK_SUBTRACT, 0x4A}, {VK_DECIMAL, 0x53}, {VK_DIVIDE, 0x135},
    {VK_NUMLOCK, 0x145},
    {VK_LSHIFT, 0x2A}, {VK_RSHIFT, 0x136}, {VK_LCONTROL, 0x1D}, {VK_RCONTROL, 0x11D}, {VK_LMENU, 0x38},
    {VK_RMENU, 0x138},
};

// Not the reverse of the table above: numpad codes lead to the navigation keys here. VK_NUMPAD7
// gives 0x47, but 0x47 gives VK_HOME.
constexpr VkScanRow FixedVkOfScan[] = {
    {VK_LCONTROL, 0x1D}, {VK_LSHIFT, 0x2A}, {VK_LMENU, 0x38},
    {VK_MULTIPLY, 0x37}, {VK_SUBTRACT, 0x4A}, {VK_ADD, 0x4E},
    {VK_HOME, 0x47}, {VK_UP, 0x48}, {VK_PRIOR, 0x49},
    {VK_LEFT, 0x4B}, {VK_CLEAR, 0x4C}, {VK_RIGHT, 0x4D},
    {VK_END, 0x4F}, {VK_DOWN, 0x50}, {VK_NEXT, 0x51},
    {VK_INSERT, 0x52}, {VK_DELETE, 0x53},
    {VK_RETURN, 0x11C},
    {VK_RCONTROL, 0x11D}, {VK_RSHIFT, 0x136}, {VK_RMENU, 0x138},
    {VK_DIVIDE, 0x135},
    {VK_NUMLOCK, 0x145},
};

bool EqualsNoCase(const wchar_t* text, size_t length, const wchar_t* word) {
    const size_t wordLength = wcslen(word);
    // The lengths are compared first, since matching only length characters would let "F1" pass
    // for "F10".
    return wordLength == length && _wcsnicmp(text, word, length) == 0;
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Hexadecimal digits up to the first other character (as the C library reads them).
unsigned ReadHex(const wchar_t* text, size_t length) {
    size_t i = 0;
    if (length >= 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) i = 2;
    unsigned value = 0;
    // There is no limit on digits: high bits are shifted out, and the callers cut the result to 8
    // or 16 bits, so "VK141" ends as 0x41.
    for (; i < length && HexValue(text[i]) >= 0; ++i) value = (value << 4) | unsigned(HexValue(text[i]));
    return value;
}

// Only the text is converted, so first and second must be given in upper case.
bool StartsWithNoCase(const wchar_t* text, size_t length, wchar_t first, wchar_t second) {
    return length >= 2 && towupper(text[0]) == first && towupper(text[1]) == second;
}

}  // namespace

bool KeyWordEquals(const wchar_t* text, size_t length, const wchar_t* word) { return EqualsNoCase(text, length, word); }

// Tries a single character, then the VK form, then the names, and last the scan-code names if they
// are allowed. modifiersNeeded is touched only for a single character. A caller that needs the
// extended bit sets refuseScanNames and calls LookupScByName itself, because the virtual key alone
// no longer tells "Del" from "NumpadDel".
uint8_t LookupVkByName(const wchar_t* name, size_t length, bool allowVkForm, bool refuseScanNames, HKL layout,
                       SidedMods* modifiersNeeded) {
    if (!name || !length) return 0;
    if (length == 1) {
        const int16_t result = CharVkForLayout(name[0], layout, modifiersNeeded);
        return result == -1 ? 0 : uint8_t(result & 0xFF);
    }
    if (allowVkForm && StartsWithNoCase(name, length, L'V', L'K')) return uint8_t(ReadHex(name + 2, length - 2));
    for (size_t i = 0; i < KeyNameTableSize; ++i)
        if (EqualsNoCase(name, length, KeyNameTable[i].Name)) return KeyNameTable[i].Vk;
    if (refuseScanNames) return 0;
    const uint16_t sc = LookupScByName(name, length);
    return sc ? VkOfScanCode(sc) : 0;
}

uint16_t LookupScByName(const wchar_t* name, size_t length) {
    if (!name || !length) return 0;
    for (size_t i = 0; i < ScanNameTableSize; ++i)
        if (EqualsNoCase(name, length, ScanNameTable[i].Name)) return ScanNameTable[i].Sc;
    // Any other name starting with "SC" also lands here; "ScrollLock" yields 0, as "r" is no
    // hexadecimal digit.
    if (StartsWithNoCase(name, length, L'S', L'C')) return uint16_t(ReadHex(name + 2, length - 2));
    return 0;
}

// Adds the modifiers for a VkKeyScanEx shift state, where 1 is Shift, 2 Control and 4 Alt. Control
// and Alt together become RAlt alone, so 0x07 adds RAlt and LShift. A modifier already present on
// either side is not added again: 0x02 with RControl set changes nothing.
void AddShiftStateModifiers(uint8_t shiftState, SidedMods& modifiers) {
    if ((shiftState & 0x06) == 0x06) {
        modifiers |= ModRAlt;  // AltGr
    } else {
        if ((shiftState & 0x02) && !(modifiers & ModCtrlEither)) modifiers |= ModLCtrl;
        if ((shiftState & 0x04) && !(modifiers & ModAltEither)) modifiers |= ModLAlt;
    }
    if ((shiftState & 0x01) && !(modifiers & ModShiftEither)) modifiers |= ModLShift;
}

// The result keeps the shift state in its high byte, so callers must mask it to get the virtual
// key. modifiers is added to, not reset, and stays as it was if no key types the character.
int16_t CharVkForLayout(wchar_t ch, HKL layout, SidedMods* modifiers) {
    // Answered here because the system would report a line feed as Control+Enter.
    if (ch == L'\n') return VK_RETURN;
    const SHORT result = VkKeyScanExW(ch, layout);
    if (result == -1) return -1;
    if (modifiers) AddShiftStateModifiers(uint8_t((result >> 8) & 0xFF), *modifiers);
    return result;
}

uint16_t ScanCodeOfVk(uint8_t vk, bool secondary) {
    for (const VkScanRow& row : FixedScanOfVk)
        if (row.Vk == vk) return row.Sc;
    uint16_t sc = uint16_t(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    // Without this return, an unknown key in the first group below would come out as 0x100 instead
    // of 0.
    if (!sc) return 0;
    switch (vk) {
        case VK_CANCEL:
        case VK_SNAPSHOT:
        case VK_APPS:
            sc |= 0x100;
            break;
        case VK_RETURN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_INSERT:
        case VK_DELETE:
            // The plain code is the numpad's (or the main Enter's); the navigation block
            // (or NumpadEnter) has the extended one.
            sc &= 0xFF;
            if (secondary) sc |= 0x100;
            break;
        default:
            break;
    }
    return sc;
}

// The table compares the whole code including the extended bit, but the fallback drops that bit.
// NumpadDiv therefore needs its row: 0x135 cut to 0x35 would name a key of the main block. "Del",
// 0x153, has no row and is looked up as 0x53.
uint8_t VkOfScanCode(uint16_t sc) {
    for (const VkScanRow& row : FixedVkOfScan)
        if (row.Sc == sc) return row.Vk;
    return uint8_t(MapVirtualKeyW(sc & 0xFF, MAPVK_VSC_TO_VK));
}

// Accepts every form of name, the VK form and scan-code names included, and resolves characters
// with the calling thread's layout.
uint8_t KeyNameToVirtualKey(const wchar_t* name, size_t length) {
    return LookupVkByName(name, length, true, false, GetKeyboardLayout(0), nullptr);
}
