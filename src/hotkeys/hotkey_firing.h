#pragma once
// Firing hotkeys: the hotkey messages (the system's 0x312 for registered hotkeys, the
// hook's 0x400) become script threads through the pump's launcher; the variant choice by
// criteria, the thread limits and buffering, the rate limit, #If expressions, and the
// tests the hook thread asks before it suppresses a key.
#include <windows.h>

#include <cstdint>

#include "base/exec_result.h"
#include "keys/modifiers.h"

struct HotkeyDef;
struct HotkeyVariant;

// Connects the hotkeys to the pump, the main window, Suspend and the persistence test;
// called once at start-up before the single-instance check.
void InstallHotkeys();

// Joystick hotkeys exist: the pump polls their buttons from now on.
void StartJoystickPolling();

// Whether the variant's criteria hold now; `found` receives the window an IfWinActive or
// IfWinExist test found. Runs on the main thread and on the hook thread.
bool TestCriteria(const HotkeyVariant& variant, HWND* found);
// The variant to run: the first enabled one (active under Suspend) whose criteria hold,
// else the first enabled one without criteria; none for a disabled AltTab hotkey.
HotkeyVariant* FindVariantForCriteria(HotkeyDef& hotkey, HWND* found);

// The hook's questions (hook thread). `code` may be replaced by a wildcard hotkey of the
// same key that matches; `passThrough` is in (already decided) and out.
struct HotkeyWillFireAnswer {
    bool Fires = false;
    bool PassThrough = false;
    uint16_t Code = 0;
};
HotkeyWillFireAnswer HotkeyWillFire(uint16_t code, bool passThroughDecided, bool passThroughSoFar);
// True when no enabled hotkey would use `vk` (or scan code `sc` when `bySc`) as a prefix
// or as one of its left/right modifiers now.
bool PrefixIsInactive(uint8_t vk, uint16_t sc, bool bySc);

// The sided modifiers of the hotkey whose thread runs (Send restores around them).
SidedMods ThisHotkeyModifiers();
// A hotstring's thread has no hotkey modifiers.
void ClearThisHotkeyModifiers();

// Whether #If expression `index` holds now; from the hook thread the main thread evaluates
// it (message 0x419), and an answer later than #IfTimeout counts as false.
bool IfExpressionHolds(int index);
// #If expression `index` evaluated on the main thread (message 0x419).
CondResult EvaluateIfExpression(size_t index);

// Discards the presses buffered at the thread limit (Pause does this).
void DiscardPendingHotkeys();
