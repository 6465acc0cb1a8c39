#pragma once
// What other modules may know of the keyboard and mouse hooks: whether each is installed,
// and the hook's idea of the modifier keys. The hook thread owns this state; these reads
// are of single aligned words and need no lock.
#include <cstdint>

#include "keys/modifiers.h"

bool KeyboardHookActive();
bool MouseHookActive();

// The modifiers the system believes down, as the keyboard hook saw them (events of this
// program included).
SidedMods HookLogicalMods();
// The same without the modifier changes the Send engine made only to give a key its
// modifiers: what hotkeys are looked up with.
SidedMods HookLogicalModsForHotkeys();
// The modifiers the user physically holds.
SidedMods HookPhysicalMods();
// The modifiers the hook believes down but `systemState` (GetAsyncKeyState) reports up
// were released while the hook missed it: they are removed from its sets.
void HookForgetMissedReleases(SidedMods systemState);

// A prefix key of a combination hotkey is down.
bool HookPrefixIsDown();
// The hook's physical state of a key (keyboard keys and mouse buttons).
bool HookPhysicalKeyDown(uint8_t vk);

// GetKeyState's physical mode asks the hooks from now on (start-up).
void InstallHookKeyState();
