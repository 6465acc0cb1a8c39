#pragma once
// The keyboard and mouse hooks' state: written on the hook thread by the event decisions,
// read by the main thread (modifier sets, prefix, installation flags) without locks; every
// shared value is a byte or an aligned word.
#include <windows.h>

#include <cstdint>

#include "keys/modifiers.h"

struct HookKeyRecord;

struct HookState {
    volatile LONG KeybdInstalled = 0;
    volatile LONG MouseInstalled = 0;
    SidedMods LogicalMods = 0;
    SidedMods LogicalModsForHotkeys = 0;
    SidedMods PhysicalMods = 0;
    uint8_t PhysicalKeys[256] = {};  // 0x80: physically down (neutral Shift/Control/Alt and mouse buttons too)
    HookKeyRecord* CurrentPrefix = nullptr;
    bool SwitcherShown = false;
    // When the key goes up, the menu-mask key is sent first (a lone Win or Alt would open a menu).
    bool DisguiseLWin = false, DisguiseRWin = false, DisguiseLAlt = false, DisguiseRAlt = false;
    // Fake-Shift correction: which numpad positions are down while NumLock is on.
    bool NumpadDown[11] = {};
    bool FakeShiftPending = false;
    // The previous event and the physical Shift state before it.
    uint8_t PrevVk = 0;
    uint16_t PrevSc = 0;
    bool PrevUp = false;
    bool PrevPhysical = false;
    DWORD PrevTick = 0;
    SidedMods PrevPhysicalMods = 0;
    uint8_t PrevPhysicalLShift = 0;
    uint8_t PrevPhysicalShift = 0;
    DWORD LastPhysicalInputTick = 0;
    // Set by the Send engine around a right Alt it sends, so that the system's companion
    // LControl of AltGr is attributed to the program.
    volatile ULONG_PTR AltGrExtraInfo = 0;
    volatile ULONG_PTR AltGrDownExtraInfo = 0;
    volatile ULONG_PTR AltGrUpExtraInfo = 0;
    uint8_t HotstringSkipVk = 0;
    // The Escape the hook sent to dismiss the Alt-Tab switcher comes back through the hook.
    bool SwitcherEscapeSent = false;
};

HookState& Hook();
