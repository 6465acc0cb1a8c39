#pragma once
// The hotstring recogniser's hook-thread half: turns a physical key-down into the characters
// it types on the foreground window's layout, feeds them to the matcher and posts a match
// to the main window. Hook thread only.
#include "input/hook_decide.h"

// Returns true when the event is to be suppressed (the hotstring will send its own).
bool RecognizeHotstring(const HookEvent& event, SidedMods logicalMods);
// The buffer is emptied (hook installed, mouse click, Suspend turned off).
void ResetHotstringBuffer();
