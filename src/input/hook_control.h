#pragma once
// Installing and removing the keyboard and mouse hooks, and the tables they look hotkeys
// up in. Main thread only.
#include <cstdint>

constexpr uint8_t HookKeyboard = 0x01;
constexpr uint8_t HookMouse = 0x02;

// Rebuilds the key records and lookup tables from the hotkeys and installs or removes the
// hooks so that exactly the needed ones run (hotkeys, #InstallKeybdHook, #InstallMouseHook).
void BuildHookTables();

// Makes the installed hooks `desired`. `temporary` (the Send engine removing a hook around
// SendInput) keeps the hook state and the thread. Waits at most 500 ms for the hook thread.
void SetActiveHooks(uint8_t desired, bool temporary);

// The main thread has sent the replacement of a hotstring event: the keys typed since it
// was recognised go on to the window now.
void NotifyReplacementSent();

// The decision time of the events seen so far (the most recent 65,536), in ticks of the
// performance counter, for the benchmark.
void HookDecisionTimes(const int64_t** ticks, int* count, int64_t* frequency);
