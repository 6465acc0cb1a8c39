#pragma once
// The script's suspended state (Suspend, the tray and main-window menu items). The hotkey
// and hotstring registration reacts to a change through the handler it installs.

bool ScriptIsSuspended();
// Sets the state; a change re-registers hotkeys, updates the tray icon and the menu check.
void SetScriptSuspended(bool suspended);
void ToggleScriptSuspended();

using SuspendChangeHandler = void (*)(bool suspended);
void SetSuspendChangeHandler(SuspendChangeHandler handler);
