#pragma once
// The Send engine's planning half: a key-sequence text becomes a list of steps (key events
// with their markers, characters typed by code, delays, clicks) together with the modifier
// presses and releases each key needs. No system call is made here except the key-name
// lookups, so the plan of a text can be checked against a table; the delivery half
// (send_engine.cpp) carries the steps out in one of the three modes.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keys/modifiers.h"

enum class SendMode : int { Event = 0, Input = 1, Play = 2, InputThenPlay = 3 };

enum class KeyEventType : uint8_t { Down = 0, Up = 1, DownAndUp = 2 };

struct SendStep {
    enum class Kind : uint8_t {
        Key,        // one key event: Vk, Sc, Up, Marker
        Unicode,    // a character no key produces: typed by code (a target window gets WM_CHAR)
        AltNumpad,  // Alt held while the numpad digits of Text are typed (the Alt state is planned around it)
        Click,      // the rest of a "{Click ...}" element, for the mouse commands
        Hold,       // the thread's press duration (KeyHoldMs)
        Delay,      // the thread's key delay (KeyDelay)
    };
    Kind What = Kind::Key;
    bool Up = false;
    uint8_t Vk = 0;
    uint16_t Sc = 0;
    uintptr_t Marker = 0;
    wchar_t Char = 0;
    std::wstring Text;  // Click: the element's arguments
};

// What a send needs to know about the moment it starts (read by the delivery half).
struct SendSituation {
    SendMode Mode = SendMode::Event;
    bool Raw = false;
    bool HasTarget = false;
    bool AltGrLayout = false;
    HKL Layout = nullptr;
    // VkKeyScanEx's contract for `Layout`: virtual key in the low byte, shift state in the
    // high byte, -1 when no key types the character.
    int16_t (*CharToKey)(wchar_t ch, HKL layout) = nullptr;
    SidedMods Start = 0;           // modifiers down now
    SidedMods Held = 0;            // held by the user (physically, or as of the last hotkey)
    SidedMods HeldNotLogical = 0;  // physically down but logically up (the hook suppressed them)
    SidedMods HeldAndLogical = 0;
    SidedMods Restore = 0;         // what Event mode gives back at the end
    uint8_t MenuMaskKey = VK_CONTROL;
};

// What the engine keeps from one send to the next.
struct SendMemory {
    SidedMods ModsLeftDown = 0;  // pressed by "{X down}" elements and not yet released
    KeyEventType LastEventType = KeyEventType::Up;
    uint8_t LastEventVk = 0;
    uint8_t LastDownKey = 0;
};

struct SendPlan {
    std::vector<SendStep> Steps;
    bool Blind = false;
    SidedMods FinalMods = 0;  // the modifiers the plan leaves down
};

// Plans `text`. `memory` is read and updated as the send would change it.
SendPlan PlanKeySequence(const wchar_t* text, size_t length, const SendSituation& situation, SendMemory& memory);

// Whether the text starts with "{Blind}" (any case) — nothing else is checked.
bool StartsBlind(const wchar_t* text, size_t length);
// Whether a non-raw text names a click element (the mouse hook matters to Input mode then).
bool MentionsClick(const wchar_t* text, size_t length);

// The plan in a short text form for tests and diagnostics: "LShift↓" as "LShift+", releases
// with "-", letters and digits by their character, other keys as vkXX, Unicode as U+XXXX,
// delays as "d" and "h", clicks as "click(ARGS)". Steps are joined by spaces; with
// `withDelays` false, Hold and Delay steps are left out.
std::wstring DescribePlan(const SendPlan& plan, bool withDelays, bool withMarkers);
