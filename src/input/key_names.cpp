/*
 * Translates between key names, virtual keys, scan codes and modifier sets, mostly by linear
 * search through small constant tables. SidedModifierKeys is the shared link between modifier keys
 * and set bits: the key-to-bit lookup, the text form, the key-state array and the system read all
 * walk it. The only mutable state here is the AltGr cache, which is filled on demand.
 * ReadModifierState takes the hook's set when it can and otherwise polls the system key by key.
 */
#include "input/key_names.h"

#include <windows.h>

#include <cwchar>

#include "input/hook.h"
#include "keys/key_codes.h"

namespace {

struct TokenRow {
    const wchar_t* Token;
    uint8_t Vk;
    bool Up;
    SidedMods Add;       // added to the set (on a down)
    SidedMods Unless;    // ...unless one of these is already there
    SidedMods Remove;    // removed from the set (on an up)
};

// A token without a side adds the left key on a down, unless a bit in Unless is already present,
// and its up token clears the whole Remove set. The Win tokens name their side, so they need no
// Unless.
constexpr TokenRow ModifierTokens[] = {
    {L"ALTDOWN", VK_MENU, false, ModLAlt, ModAltEither, 0},
    {L"ALTUP", VK_MENU, true, 0, 0, ModAltEither},
    {L"SHIFTDOWN", VK_SHIFT, false, ModLShift, ModShiftEither, 0},
    {L"SHIFTUP", VK_SHIFT, true, 0, 0, ModShiftEither},
    {L"CTRLDOWN", VK_CONTROL, false, ModLCtrl, ModCtrlEither, 0},
    {L"CONTROLDOWN", VK_CONTROL, false, ModLCtrl, ModCtrlEither, 0},
    {L"CTRLUP", VK_CONTROL, true, 0, 0, ModCtrlEither},
    {L"CONTROLUP", VK_CONTROL, true, 0, 0, ModCtrlEither},
    {L"LWINDOWN", VK_LWIN, false, ModLWin, 0, 0},
    {L"LWINUP", VK_LWIN, true, 0, 0, ModLWin},
    {L"RWINDOWN", VK_RWIN, false, ModRWin, 0, 0},
    {L"RWINUP", VK_RWIN, true, 0, 0, ModRWin},
};

struct MouseNameRow {
    const wchar_t* Name;
    uint8_t Vk;
    uint8_t LogicalVk;  // 0: the same key
    bool Wheel;
};

constexpr MouseNameRow MouseButtonNames[] = {
    {L"LEFT", VK_LBUTTON, VkLogicalLButton, false}, {L"L", VK_LBUTTON, VkLogicalLButton, false},
    {L"RIGHT", VK_RBUTTON, VkLogicalRButton, false}, {L"R", VK_RBUTTON, VkLogicalRButton, false},
    {L"MIDDLE", VK_MBUTTON, 0, false}, {L"M", VK_MBUTTON, 0, false},
    {L"X1", VK_XBUTTON1, 0, false}, {L"X2", VK_XBUTTON2, 0, false},
    {L"WheelUp", VkWheelUp, 0, true}, {L"WU", VkWheelUp, 0, true},
    {L"WheelDown", VkWheelDown, 0, true}, {L"WD", VkWheelDown, 0, true},
    {L"WheelLeft", VkWheelLeft, 0, true}, {L"WL", VkWheelLeft, 0, true},
    {L"WheelRight", VkWheelRight, 0, true}, {L"WR", VkWheelRight, 0, true},
};

struct ModifierKeyRow {
    uint8_t Vk;
    SidedMods Bit;
};

constexpr ModifierKeyRow SidedModifierKeys[] = {
    {VK_LWIN, ModLWin}, {VK_RWIN, ModRWin}, {VK_LSHIFT, ModLShift}, {VK_RSHIFT, ModRShift},
    {VK_LCONTROL, ModLCtrl}, {VK_RCONTROL, ModRCtrl}, {VK_LMENU, ModLAlt}, {VK_RMENU, ModRAlt},
};

// Entry i names the bit in SidedModifierKeys[i], so the two arrays must keep the same order and
// length.
constexpr const wchar_t* SidedModNames[8] = {L"LWin ", L"RWin ", L"LShift ", L"RShift ",
                                             L"LCtrl ", L"RCtrl ", L"LAlt ", L"RAlt "};

// Cuts the text to fit and always terminates it, except that a room of 0 leaves the buffer
// untouched.
size_t CopyText(const wchar_t* text, wchar_t* buffer, size_t room) {
    if (!room) return 0;
    size_t length = wcslen(text);
    if (length >= room) length = room - 1;
    wmemcpy(buffer, text, length);
    buffer[length] = L'\0';
    return length;
}

// GetKeyNameTextW has the WINAPI calling convention, which on 32-bit Windows does not match the
// plain function pointer SystemKeyNameSource, so it is wrapped.
int SystemKeyName(LONG lParam, wchar_t* buffer, int room) { return GetKeyNameTextW(lParam, buffer, room); }

}  // namespace

// ---- Names to codes ----

uint8_t ModifierTokenKey(const wchar_t* token, size_t length, bool update, SidedMods& keepDown, bool& isUp) {
    for (const TokenRow& row : ModifierTokens) {
        if (!KeyWordEquals(token, length, row.Token)) continue;
        isUp = row.Up;
        // Without update the token is only identified and keepDown stays as it was.
        if (update) {
            if (row.Up) keepDown &= SidedMods(~row.Remove);
            else if (!(keepDown & row.Unless) || !row.Unless) keepDown |= row.Add;
        }
        return row.Vk;
    }
    isUp = false;
    return 0;
}

uint8_t MouseButtonVk(const wchar_t* name, size_t length, bool logical, bool allowWheels) {
    if (!name || !length) return logical ? VkLogicalLButton : uint8_t(VK_LBUTTON);
    for (const MouseNameRow& row : MouseButtonNames) {
        if (!KeyWordEquals(name, length, row.Name)) continue;
        // A wheel name that is not allowed gives 0, just like an unknown name.
        if (row.Wheel && !allowWheels) return 0;
        return logical && row.LogicalVk ? row.LogicalVk : row.Vk;
    }
    return 0;
}

// ---- Modifier sets ----

SidedMods KeyModifierBits(uint8_t vk, uint16_t sc, bool* neutral) {
    // Cleared before the search, so a sided key returns with neutral false; only the switch below
    // can set it.
    if (neutral) *neutral = false;
    for (const ModifierKeyRow& row : SidedModifierKeys)
        if (row.Vk == vk) return row.Bit;
    SidedMods bits = 0;
    switch (vk) {
        // Any scan code other than the right key's counts as left, including 0 when none is known.
        case VK_SHIFT: bits = sc == 0x136 ? ModRShift : ModLShift; break;
        case VK_CONTROL: bits = sc == 0x11D ? ModRCtrl : ModLCtrl; break;
        case VK_MENU: bits = sc == 0x138 ? ModRAlt : ModLAlt; break;
        default: return 0;
    }
    if (neutral) *neutral = true;
    return bits;
}

// Right Ctrl and right Alt are the left codes plus 0x100 (0x1D becomes 0x11D), while the two Shift
// keys have different base codes.
SidedMods ScanCodeModifierBits(uint16_t sc) {
    switch (sc) {
        case 0x1D: return ModLCtrl;
        case 0x2A: return ModLShift;
        case 0x38: return ModLAlt;
        case 0x11D: return ModRCtrl;
        case 0x136: return ModRShift;
        case 0x138: return ModRAlt;
        case 0x15B: return ModLWin;
        case 0x15C: return ModRWin;
        default: return 0;
    }
}

size_t DescribeSidedMods(SidedMods mods, wchar_t* buffer, size_t room) {
    if (!room) return 0;
    size_t length = 0;
    buffer[0] = L'\0';
    for (int i = 0; i < 8; ++i) {
        if (!(mods & SidedModifierKeys[i].Bit)) continue;
        const size_t pieceLength = wcslen(SidedModNames[i]);
        // Names are written whole or not at all, and the terminator needs a place too: "LWin RAlt
        // " is 10 characters, so a room of 10 yields just "LWin ".
        if (length + pieceLength >= room) break;
        wmemcpy(buffer + length, SidedModNames[i], pieceLength);
        length += pieceLength;
        buffer[length] = L'\0';
    }
    return length;
}

// Both states are written, so a modifier missing from the set is cleared in the array. The neutral
// entries must agree with the sided ones, because ToUnicodeEx looks at the neutral ones.
void SidedModsToKeyState(SidedMods mods, BYTE* keyState) {
    for (const ModifierKeyRow& row : SidedModifierKeys) keyState[row.Vk] = (mods & row.Bit) ? 0x80 : 0;
    keyState[VK_SHIFT] = (mods & ModShiftEither) ? 0x80 : 0;
    keyState[VK_CONTROL] = (mods & ModCtrlEither) ? 0x80 : 0;
    keyState[VK_MENU] = (mods & ModAltEither) ? 0x80 : 0;
}

// ---- Display texts ----

size_t KeyDisplayNameWith(uint16_t sc, uint8_t vk, wchar_t* buffer, size_t room, SystemKeyNameSource systemName) {
    if (!room) return 0;
    buffer[0] = L'\0';
    if (!sc && !vk) return 0;
    // Fills in whichever code is missing, since the system lookup works from the scan code and the
    // table lookup from the virtual key.
    if (!sc) sc = ScanCodeOfVk(vk);
    else if (!vk) vk = VkOfScanCode(sc);
    if (sc && !IsWheelVk(vk) && systemName) {
        // GetKeyNameText expects the scan code in bits 16 to 23 and the extended flag in bit 24;
        // shifting the 9-bit code by 16 places both, so 0x11D becomes 0x011D0000.
        const int length = systemName(LONG(sc) << 16, buffer, int(room > 0x7FFFFFFF ? 0x7FFFFFFF : room));
        if (length > 0 && buffer[0]) return size_t(length) < room ? size_t(length) : room - 1;
        // Drops whatever the failed lookup may have left in the buffer before the fall-backs are
        // tried.
        buffer[0] = L'\0';
    }
    for (size_t i = 0; i < KeyNameTableSize; ++i)
        if (KeyNameTable[i].Vk == vk) return CopyText(KeyNameTable[i].Name, buffer, room);
    if (vk >= 0x20 && vk < 0x7F) {
        const wchar_t text[2] = {wchar_t(vk), L'\0'};
        return CopyText(text, buffer, room);
    }
    return CopyText(L"not found", buffer, room);
}

size_t KeyDisplayName(uint16_t sc, uint8_t vk, wchar_t* buffer, size_t room) {
    return KeyDisplayNameWith(sc, vk, buffer, room, SystemKeyName);
}

size_t ScDisplayName(uint16_t sc, wchar_t* buffer, size_t room) {
    for (size_t i = 0; i < ScanNameTableSize; ++i)
        if (ScanNameTable[i].Sc == sc) return CopyText(ScanNameTable[i].Name, buffer, room);
    wchar_t text[16];
    _snwprintf(text, 16, L"SC%03x", unsigned(sc));
    // _snwprintf writes no terminator when the text fills the buffer.
    text[15] = L'\0';
    return CopyText(text, buffer, room);
}

// ---- Keyboard layouts ----

namespace {

struct AltGrEntry {
    HKL Layout;
    int Status;
};
constexpr int AltGrCacheSize = 10;
// Written by the main thread and the hook thread: each field is one aligned word.
AltGrEntry g_altGrCache[AltGrCacheSize];

}  // namespace

int AltGrLayoutStatus(int record, HKL layout) {
    int slot = -1;
    for (int i = 0; i < AltGrCacheSize; ++i) {
        // An unused slot also has a null layout, so a null layout matches only where a status has
        // been stored.
        if (g_altGrCache[i].Layout == layout && (layout || g_altGrCache[i].Status)) {
            if (record && g_altGrCache[i].Status == AltGrUnknown) g_altGrCache[i].Status = record;
            return g_altGrCache[i].Status;
        }
        if (slot < 0 && !g_altGrCache[i].Layout && !g_altGrCache[i].Status) slot = i;
    }
    // With no free slot the last entry is overwritten; the other nine stay for good until the
    // cache is emptied.
    if (slot < 0) slot = AltGrCacheSize - 1;
    int status = record;
    if (!status) {
        for (wchar_t ch = 32; ch <= 255; ++ch) {
            const SHORT result = VkKeyScanExW(ch, layout);
            // The high byte of the result holds the shift state, 2 for Ctrl and 4 for Alt. The
            // value -1, meaning no key types the character, has those bits set as well and must be
            // ruled out first.
            if (result != -1 && (result & 0x0600) == 0x0600) {
                status = AltGrYes;
                break;
            }
        }
    }
    g_altGrCache[slot].Layout = layout;
    // When the scan finds nothing, AltGrUnknown is stored. Later calls for a non-null layout then
    // return it without scanning again, and a non-zero record can still replace it.
    g_altGrCache[slot].Status = status;
    return status;
}

void ForgetAltGrLayouts() {
    for (AltGrEntry& entry : g_altGrCache) entry = AltGrEntry{};
}

HKL ForegroundLayout() {
    HWND foreground = GetForegroundWindow();
    // Without a foreground window the thread is 0, for which GetKeyboardLayout returns the calling
    // thread's own layout.
    const DWORD thread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    return GetKeyboardLayout(thread);
}

bool ForegroundLayoutUsesAltGr() { return AltGrLayoutStatus(0, ForegroundLayout()) == AltGrYes; }

// ---- Modifier state ----

SidedMods ReadModifierState(bool force) {
    if (KeyboardHookActive() && !force) return HookLogicalMods();
    SidedMods system = 0;
    // The top bit means the key is down now; the low bit is ignored.
    for (const ModifierKeyRow& row : SidedModifierKeys)
        if (GetAsyncKeyState(row.Vk) & 0x8000) system |= row.Bit;
    if (KeyboardHookActive()) HookForgetMissedReleases(system);
    return system;
}
