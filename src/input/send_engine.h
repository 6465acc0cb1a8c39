#pragma once
// The Send engine's delivery half: plans a key-sequence text (send_plan.h) and carries the
// plan out — one keybd_event per event with the thread's delays (Event), one SendInput
// batch (Input), journal playback (Play), or messages posted to one window (a target).
#include <windows.h>

#include <cstdint>

#include "input/send_plan.h"

// Sends `text`. `mode` is the mode the command asked for (Input falls back as needed);
// `target` non-null posts the keys to that window instead.
void SendKeySequence(const wchar_t* text, bool raw, SendMode mode, HWND target);

// The "{Click ...}" elements are the mouse commands' work: they install the routine that
// performs one (its arguments as written after "Click"). Without one, the element does nothing.
using SendClickHandler = void (*)(const wchar_t* args, SendMode mode);
void SetSendClickHandler(SendClickHandler handler);

// A SendPlay journal is being played back (the keyboard hook blocks Win key-downs then).
bool JournalPlaybackRunning();

// CapsLock, NumLock or ScrollLock on (true) or off. Returns whether it was on.
bool ForceToggleState(uint8_t vk, bool on);

// BlockInput through the system function when it exists.
void SetBlockInput(bool on);

enum class BlockInputMode : uint8_t { Default, Send, Mouse, SendAndMouse };
void SetBlockInputMode(BlockInputMode mode);
BlockInputMode CurrentBlockInputMode();

// Whether another process has a keyboard (or mouse) hook: its named mutex exists and this
// process has no such hook of its own.
bool OtherInstanceHasKeyboardHook();
bool OtherInstanceHasMouseHook();
