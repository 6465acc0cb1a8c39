#pragma once
// What the keyboard and mouse hooks do with one event, as a function of the event and the
// hook state, with no system call: own-event recognition, modifier tracking, hotkey lookup
// (plain, prefix & suffix, key-up), suppression and pass-through, the menu-mask key after
// a Win or Alt combination, and toggle keys used as prefixes. The hook procedures only
// read the event, call DecideHookEvent and carry out the outcome; unit tests drive it with
// event sequences.
#include <windows.h>

#include <cstdint>

#include "input/hook_state.h"
#include "keys/modifiers.h"

// The extra-info values of the program's own events (the same in every instance and build),
// shared with the Send engine and window activation.
#include "input/event_markers.h"
constexpr bool IsEventMarker(ULONG_PTR info) { return info >= InternalEventMarker && info <= ReplayEventMarker; }

constexpr uint16_t HookCodeNone = 0x3FFF;
constexpr uint16_t HookCodeKeyUp = 0x4000;
constexpr uint16_t HookCodeIdMask = 0x3FFF;

// Key-record flags.
constexpr uint8_t KeyNoSuppress = 0x01;
constexpr uint8_t KeyPassNextUp = 0x08;

struct ComboVk {
    uint8_t PrefixVk;
    uint16_t Code;
};
struct ComboSc {
    uint16_t PrefixSc;
    uint16_t Code;
};
constexpr int MaxComboVk = 50;
constexpr int MaxComboSc = 16;

struct HookKeyRecord {
    // Set when the tables are built.
    const volatile uint8_t* ToggleSetting = nullptr;  // CapsLock, NumLock, ScrollLock: 7 = not forced
    SidedMods ModifierBits = 0;
    uint8_t PrefixKind = 0;                  // 1 prefix of a combination, 2 a modifier acting as prefix
    bool IsHotkeyKey = false;
    bool HasKeyUpHotkeys = false;
    bool LookUpByScanCode = false;
    uint8_t ComboVkCount = 0;
    uint8_t ComboScCount = 0;
    ComboVk CombosByVk[MaxComboVk];
    ComboSc CombosBySc[MaxComboSc];
    // Run state, carried over when the tables are rebuilt.
    uint8_t Flags = 0;
    uint16_t ReleaseHotkey = HookCodeNone;
    bool HeldDown = false;
    bool PressedAltForTab = false;
    bool PressedShiftForTab = false;
    bool DownActed = false;
    bool DownFiredHotkey = false;
    uint8_t PrefixUsage = 0;                 // 1 used with another key, 2 a combination fired
};

struct HookTables {
    HookKeyRecord Vk[256];
    HookKeyRecord Sc[512];
    uint16_t VkHotkeys[256 * 256];  // index SidedMods * 256 + virtual key
    uint16_t ScHotkeys[256 * 512];  // index SidedMods * 512 + scan code
    uint16_t ReleaseMap[1000];
};

// Zero-filled records with their fixed modifier bits and toggle pointers; empty tables.
void InitHookTables(HookTables& tables, const volatile uint8_t* capsLock, const volatile uint8_t* numLock,
                    const volatile uint8_t* scrollLock);
// Moves the run state of every record (and the current prefix) from `from` to `to`.
void CarryOverRunState(const HookTables& from, HookTables& to, HookState& state);

// One entry of the table builder's work list.
struct HookHotkeyEntry {
    NeutralMods Modifiers;
    SidedMods Sided;
    bool Wildcard;
    uint8_t Vk;
    uint16_t Sc;
    uint16_t Code;
};
// Enters the plain (non-combination) hotkeys into the lookup tables, sorted so that for the
// same key the more specific entries win.
void FillHookLookupTables(HookTables& tables, HookHotkeyEntry* entries, int count);

struct HookEvent {
    bool Mouse = false;
    uint8_t Vk = 0;
    uint16_t Sc = 0;         // with 0x100 for extended keys; wheel: the notch count
    bool Up = false;
    ULONG_PTR ExtraInfo = 0;
    bool Injected = false;
    DWORD Tick = 0;          // when it happened (the fake-Shift correction compares times)
};

// The questions the decisions ask about hotkeys (criteria, suspension), answered by the
// hotkey subsystem in the program and by a table in tests.
struct HookQueries {
    int HotkeyCount = 0;
    // Whether hotkey `code` fires now; may replace the code; `passThrough` in and out.
    bool (*WillFire)(void* context, uint16_t& code, bool decided, bool& passThrough) = nullptr;
    // No enabled hotkey uses this key as prefix now.
    bool (*PrefixInactive)(void* context, uint8_t vk, uint16_t sc, bool bySc) = nullptr;
    void* Context = nullptr;
    bool LayoutHasAltGr = false;
    bool KeyboardHookInstalled = true;
    uint8_t MenuMaskKey = VK_CONTROL;
    bool NumLockOn = false;        // the numpad keys type digits (the fake-Shift correction)
    bool PlaybackRunning = false;  // a SendPlay journal is playing: Win key-downs would break it
    bool MenuShown = false;        // one of the program's own menus is displayed
    // The system's Alt-Tab switcher window exists and belongs to the hook's thread (only
    // then does an Escape sent by the hook dismiss it).
    bool (*SwitcherOnHookThread)(void* context) = nullptr;
};

struct HookSend {
    uint8_t Vk;
    bool Up;
    ULONG_PTR Marker;
};

struct HookOutcome {
    bool Suppress = false;
    uint16_t Fire = HookCodeNone;  // a hotkey to post (index, key-up bit removed)
    wchar_t HistoryType = L' ';
    int SendCount = 0;
    HookSend Sends[16];            // sent by the hook, in order, before the event is passed on or dropped
    bool ResetKeyboard = false;    // Ctrl+Alt+Del or Win+L: the short keyboard reset
};

// The key of a low-level mouse message (buttons and wheels; the wheel's notch count in Sc);
// false for anything else (moves).
bool MouseEventFromMessage(WPARAM message, DWORD mouseData, HookEvent& event);

HookOutcome DecideHookEvent(HookTables& tables, HookState& state, const HookEvent& event, const HookQueries& queries);

// The short keyboard reset (logical sets empty, records kept) or the full one.
void ClearKeyboardHookState(HookTables* tables, HookState& state, SidedMods systemMods, bool resetRecords);
void ClearMouseHookState(HookTables* tables, HookState& state, bool resetRecords);
