#pragma once
// Keys typed while a hotstring's replacement is on its way are held back and given to the
// system after it: the replacement is sent by the main thread a moment after the hook saw
// the ending character, and keys typed in that moment would otherwise reach the window
// first, where the replacement's backspaces would erase them. Hook thread only.
#include <windows.h>

#include <cstdint>

// The extra-info value of a held-back key given back to the system. Not one of the
// program's event markers: the returning key is the user's and is decided on like any
// other (hotkeys, hotstrings, history), as if it had just been typed.
constexpr uintptr_t HeldKeyMarker = 0xFFC3D44Cu;

// Starts the thread that gives held keys back (hook thread, once); it posts
// `batchDoneMessage` to the hook thread after each batch.
void StartKeySender(UINT batchDoneMessage);
// The sender has delivered its batch: the next keys may go.
void BatchSent();
// A replacement was posted to the main thread: hold keys back until it has been sent.
void HoldKeysForReplacement(DWORD now);
// The main thread has sent a replacement (or given up on one).
void ReplacementSent();
// Whether the keyboard event goes no further now (held back, or a returning key that has
// to wait again because another replacement became pending). A returning key that may go
// on gets its injected flag cleared, since it is the user's own.
bool HoldBackKey(KBDLLHOOKSTRUCT& event, bool up, DWORD now);
// A replacement that never reports back (its message lost, the script busy for long)
// stops holding keys after a while; called with the thread's timer and on every event.
void CheckHeldKeys(DWORD now);
// Keys are being held back or given back.
bool HoldingKeys();
