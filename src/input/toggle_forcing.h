#pragma once
// The lock keys a script forced on or off for good ("AlwaysOn"/"AlwaysOff"): the keyboard
// hook reads these and stops the user from changing them; and whether physical mouse
// movement is blocked ("BlockInput MouseMove"), which the mouse hook enforces.
#include <cstdint>

enum class ToggleForcing : uint8_t { AlwaysOn = 1, AlwaysOff = 2, Neutral = 7 };

void SetToggleForcing(uint8_t vk, ToggleForcing forcing);  // CapsLock, NumLock or ScrollLock
ToggleForcing ToggleForcingOf(uint8_t vk);
// The setting itself, which the keyboard hook's records point at (null for other keys).
const volatile uint8_t* ToggleForcingSetting(uint8_t vk);
// Some lock key is forced: the keyboard hook is needed.
bool AnyToggleForced();

void SetBlockMouseMove(bool on);
bool BlockMouseMove();
