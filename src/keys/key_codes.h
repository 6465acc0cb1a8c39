#pragma once
// The key names and codes that every layer may look up: the key-name table, the names of
// the keys told apart only by scan code, and the conversions between names, virtual keys
// (8 bits) and scan codes (9 bits: the hardware code plus 0x100 for an extended key). Pure
// lookups plus the system's own keyboard-layout tables; no state.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "keys/modifiers.h"

// ---- Tables ----

struct KeyNameRow {
    const wchar_t* Name;
    uint8_t Vk;
};
struct ScanNameRow {
    const wchar_t* Name;
    uint16_t Sc;
};
// The key-name table (searched in order; the first row of a key gives its display name)
// and the names of the keys told apart only by scan code.
extern const KeyNameRow KeyNameTable[];
extern const size_t KeyNameTableSize;
extern const ScanNameRow ScanNameTable[];
extern const size_t ScanNameTableSize;

// The program's own pseudo keys: the wheel (no Windows key has these codes) and the
// primary/secondary mouse buttons before the swap-buttons setting is applied.
constexpr uint8_t VkWheelLeft = 0x9C;
constexpr uint8_t VkWheelRight = 0x9D;
constexpr uint8_t VkWheelDown = 0x9E;
constexpr uint8_t VkWheelUp = 0x9F;
constexpr uint8_t VkLogicalLButton = 0x9A;
constexpr uint8_t VkLogicalRButton = 0x9B;

constexpr bool IsWheelVk(uint8_t vk) { return vk >= VkWheelLeft && vk <= VkWheelUp; }
constexpr bool IsMouseButtonVk(uint8_t vk) { return vk == VK_LBUTTON || vk == VK_RBUTTON || (vk >= VK_MBUTTON && vk <= VK_XBUTTON2); }
// A mouse button or a wheel key: the keys only the mouse hook sees.
constexpr bool IsMouseVk(uint8_t vk) { return IsMouseButtonVk(vk) || IsWheelVk(vk); }

// ---- Names to codes ----

// The virtual key of a key name, or 0. A single character goes through `layout` (with
// `modifiersNeeded`, the modifiers the layout needs for it are added to that set); "VK"
// plus hexadecimal digits is read when `allowVkForm`; then the key-name table; then, unless
// `refuseScanNames`, a scan-code name converted to its virtual key.
uint8_t LookupVkByName(const wchar_t* name, size_t length, bool allowVkForm, bool refuseScanNames, HKL layout,
                       SidedMods* modifiersNeeded);
// The scan code of a scan-code name or of "SC" plus hexadecimal digits, or 0.
uint16_t LookupScByName(const wchar_t* name, size_t length);

// VkKeyScanEx of `ch` on `layout`: the virtual key in the low byte and the shift state in
// the high byte, or -1 when the layout cannot type it. A line feed is Return. With
// `modifiers`, the needed modifiers are added to it (see AddShiftStateModifiers).
int16_t CharVkForLayout(wchar_t ch, HKL layout, SidedMods* modifiers);
// A VkKeyScan shift state (1 Shift, 2 Ctrl, 4 Alt) as modifiers: Ctrl and Alt together
// are AltGr (RAlt); otherwise each adds its left key unless that modifier is already there.
void AddShiftStateModifiers(uint8_t shiftState, SidedMods& modifiers);

// The scan code of a virtual key (fixed table, then the system); 0 when it has none. A key
// with two scan codes gives its navigation-block (or NumpadEnter) one when `secondary`.
uint16_t ScanCodeOfVk(uint8_t vk, bool secondary = false);
// The virtual key of a scan code (fixed table, then the system).
uint8_t VkOfScanCode(uint16_t sc);

// "vk" plus hexadecimal digits, a key name or a single character through the current
// layout (#MenuMaskKey and the like); 0 when the name is no key.
uint8_t KeyNameToVirtualKey(const wchar_t* name, size_t length);

// A key or option word compared without regard to case (the whole of `text`).
bool KeyWordEquals(const wchar_t* text, size_t length, const wchar_t* word);
