#pragma once
// Giving every hotkey its implementation: registration with the system (RegisterHotKey),
// the keyboard or mouse hook, or joystick polling; suspension and its exemption; the
// ListHotkeys text.
#include <cstddef>
#include <cstdint>

struct HotkeyDef;
struct HotkeyVariant;
struct ScriptLabel;

// Hooks the hotkeys need (bits of SetActiveHooks).
constexpr uint8_t NeedKeyboardHook = 0x01;
constexpr uint8_t NeedMouseHook = 0x02;

// Decides, registers and unregisters, and installs or removes the hooks to match. Runs
// after loading, after the Hotkey command changed something and when Suspend toggles.
void ApplyAllHotkeys();
// The hooks the last ApplyAllHotkeys found needed by hotkeys.
uint8_t HotkeyHookNeeds();

// At exit: every registered hotkey is unregistered.
void UnregisterAllHotkeys();

// A label that runs while the script is suspended: its first line is Suspend with no
// argument, a computed one, or a literal other than "On".
bool IsExemptFromSuspend(const ScriptLabel* label);
// Whether the variant may run now as far as suspension goes.
bool VariantActiveUnderSuspend(const HotkeyVariant& variant);
// Some variant's label is exempt (an AltTab hotkey never is).
bool HotkeyIsExempt(const HotkeyDef& hotkey);

// The ListHotkeys view's text; returns the characters written (terminator not counted).
size_t ListHotkeysText(wchar_t* buffer, size_t room);
