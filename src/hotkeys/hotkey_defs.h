#pragma once
// Hotkey definitions: one HotkeyDef per key combination, with one HotkeyVariant per set of
// context criteria (#IfWinActive and the like, #If), each running its own label. This
// module owns the hotkey table; the records live in the permanent arena and are never
// freed. How a hotkey is implemented (registered or hook) and how it fires belong to
// hotkey_apply and hotkey_firing.
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"
#include "hotkeys/hotkey_settings.h"
#include "keys/modifiers.h"

struct ScriptLabel;
struct ScriptLine;

enum class HotkeyType : uint8_t { Registered = 0, KeyboardHook = 1, MouseHook = 2, BothHooks = 3, JoystickPoll = 4 };

// The hotkey codes the hook uses: an index below the hotkey count, "none", or one of the
// AltTab actions that a hotkey performs instead of running a label.
constexpr uint16_t HotkeyNone = 0x3FFF;
constexpr uint16_t HotkeyKeyUpFlag = 0x4000;
constexpr uint16_t HotkeyIdMask = 0x3FFF;
constexpr uint16_t AltTabMenuDismiss = 16378;
constexpr uint16_t AltTabAndMenu = 16379;
constexpr uint16_t AltTabMenu = 16380;
constexpr uint16_t ShiftAltTab = 16381;
constexpr uint16_t AltTab = 16382;
constexpr bool IsAltTabAction(uint16_t code) { return code >= AltTabMenuDismiss && code <= AltTab; }

constexpr int MaxHotkeys = 1000;

// PassThroughFlags bits.
constexpr uint8_t PrefixPassesThrough = 0x01;
constexpr uint8_t SomeVariantPassesThrough = 0x02;
constexpr uint8_t SomeVariantSuppresses = 0x04;

struct HotkeyVariant {
    ScriptLabel* Label = nullptr;
    uint32_t LastBufferedTick = 0;
    const wchar_t* CriteriaTitle = L"";
    const wchar_t* CriteriaText = L"";
    int32_t ExpressionIndex = -1;
    HotkeyVariant* Next = nullptr;
    int32_t Priority = 0;
    CriteriaType Criteria = CriteriaType::None;
    uint8_t Running = 0;
    uint8_t MaxThreads = 1;
    uint8_t PassThrough = 0;
    uint8_t Buffered = 0;
    uint8_t Pending = 0;
    uint8_t Enabled = 1;
};

struct HotkeyDef {
    uint16_t Id = HotkeyNone;
    uint16_t AltTabAction = 0;
    const wchar_t* Name = L"";
    uint16_t ScanCode = 0;        // a joystick hotkey: the button code (12 + button - 1)
    uint16_t PrefixScanCode = 0;
    NeutralMods Modifiers = 0;
    SidedMods SidedModifiers = 0;
    SidedMods MergedSidedModifiers = 0;
    uint8_t VirtualKey = 0;       // a joystick hotkey: the joystick number (0..15)
    uint8_t PrefixVirtualKey = 0;
    HotkeyType Type = HotkeyType::Registered;
    uint8_t PassThroughFlags = 0;
    uint8_t HookRequired = 0;
    uint8_t Wildcard = 0;
    uint8_t KeyUp = 0;
    uint8_t GivenAsVk = 0;
    uint8_t IsRegistered = 0;
    uint8_t Enabled = 1;          // AltTab hotkeys only
    uint8_t Constructed = 0;
    HotkeyVariant* FirstVariant = nullptr;
    HotkeyVariant* LastVariant = nullptr;
};

// The table, indexed by Id.
int HotkeyCount();
HotkeyDef* HotkeyAt(int id);
// Joystick hotkeys exist (the pump polls).
int JoystickHotkeyCount();

// Parses a hotkey name into `hotkey`, or only validates it when `hotkey` is none (the
// loader telling hotkey labels from other "::" lines: an unknown key name is then no
// error). A problem is reported on `line` (the Hotkey command's; none while loading, when
// a message box shows it), or with `useErrorLevel` stored in ErrorLevel ("2" invalid key
// name, "3" not allowed as a prefix).
bool ParseHotkeyName(const wchar_t* text, HotkeyDef* hotkey, bool useErrorLevel, ScriptLine* line);

// A new hotkey for `label` named `name` (none: the label's name). A refusal has been
// reported (or put in ErrorLevel) and left no trace in the table.
HotkeyDef* CreateHotkey(uint16_t altTabAction, ScriptLabel* label, const wchar_t* name, bool passThrough,
                        bool useErrorLevel, ScriptLine* line);
// Whether the name's key (not a combination's prefix) carries "~".
bool NameHasPassThrough(const wchar_t* name);
// A variant for the current criteria running `label`.
HotkeyVariant* AppendVariant(HotkeyDef& hotkey, ScriptLabel* label, bool passThrough);
// The hotkey with the same keys as `name` ("$" and "~" do not count; `passThrough` tells
// whether `name` carried "~"), or none.
HotkeyDef* FindHotkeyByKeys(const wchar_t* name, bool* passThrough);
// The variant whose criteria are exactly the current ones.
HotkeyVariant* FindVariantForCurrentCriteria(const HotkeyDef& hotkey);

// The AltTab action of a word (any case), 0 when the word is none.
uint16_t AltTabActionOfWord(const wchar_t* word, size_t length);

// Whether the hotkey's key stands for one of the modifiers (Shift, Ctrl, Alt, Win).
bool HotkeyKeyIsModifier(const HotkeyDef& hotkey);
