#pragma once
// The vocabulary of key names and the conversions between names, virtual keys (8 bits) and
// scan codes (9 bits: the hardware code plus 0x100 for an extended key); modifier-set
// conversions, the display texts of the diagnostic views, and what is known per keyboard
// layout about AltGr. Everything here is a pure lookup except the layout cache and the
// modifier-state read, and may be called from the main thread and the hook thread alike.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "keys/key_codes.h"
#include "keys/modifiers.h"

// The virtual key a modifier token of Send's braces presses or releases ("ALTDOWN",
// "CTRLUP", "LWINDOWN", ...), 0 when `token` is none. With `update`, the set of modifiers
// to keep down is changed as the token says. `isUp` tells a release.
uint8_t ModifierTokenKey(const wchar_t* token, size_t length, bool update, SidedMods& keepDown, bool& isUp);

// The key of a mouse-button name ("Left", "R", "X1", "WheelUp", ...; empty is the left
// button), 0 when it is none. `logical` gives the primary/secondary pseudo keys for the
// left and right buttons; wheel names count only with `allowWheels`.
uint8_t MouseButtonVk(const wchar_t* name, size_t length, bool logical, bool allowWheels);

// ---- Modifier sets ----

// The modifier a key stands for, from its virtual key (the neutral Shift, Control and Alt
// keys take their side from the scan code and set `neutral`), else 0.
SidedMods KeyModifierBits(uint8_t vk, uint16_t sc, bool* neutral);
// The modifier a scan code stands for, else 0.
SidedMods ScanCodeModifierBits(uint16_t sc);
// "LWin RAlt " style text (each name followed by one space). Returns the characters written.
size_t DescribeSidedMods(SidedMods mods, wchar_t* buffer, size_t room);
// Puts the set into a 256-byte key-state array (for ToUnicodeEx): the eight sided keys and
// the neutral Shift, Control and Menu entries; other entries are left alone.
void SidedModsToKeyState(SidedMods mods, BYTE* keyState);

// ---- Display texts ----

// The key's name for the key history and ListHotkeys: the system's name of the scan code,
// else the key-name table's, else the printable character, else "not found". Returns the
// characters written.
size_t KeyDisplayName(uint16_t sc, uint8_t vk, wchar_t* buffer, size_t room);
// The same with the system's name supplied by `systemName` (GetKeyNameText's contract).
using SystemKeyNameSource = int (*)(LONG lParam, wchar_t* buffer, int room);
size_t KeyDisplayNameWith(uint16_t sc, uint8_t vk, wchar_t* buffer, size_t room, SystemKeyNameSource systemName);
// The scan-code table's name of `sc`, else "SC" and three lower-case hexadecimal digits.
size_t ScDisplayName(uint16_t sc, wchar_t* buffer, size_t room);

// ---- Keyboard layouts ----

constexpr int AltGrUnknown = 0;
constexpr int AltGrYes = 3;
constexpr int AltGrNo = 4;
// The AltGr status of `layout` from the 10-entry cache. A non-zero `record` is stored when
// the layout's status is still unknown; with 0 an unknown layout is tested by scanning its
// characters 32 to 255 for one that needs Ctrl and Alt together.
int AltGrLayoutStatus(int record, HKL layout);
bool ForegroundLayoutUsesAltGr();
// The keyboard layout of the foreground window's thread.
HKL ForegroundLayout();
// Empties the cache (tests).
void ForgetAltGrLayouts();

// ---- Modifier state ----

// The modifiers down now: the keyboard hook's logical set when the hook runs and `force`
// is false; otherwise the system's asynchronous state, which also corrects the hook where
// it missed a release.
SidedMods ReadModifierState(bool force);
