#pragma once
// The key records and lookup tables of the hooks, built from the hotkeys that the hook
// serves (registered and joystick hotkeys are skipped).
#include "input/hook_decide.h"

struct HotkeyDef;

// Fills freshly initialised `tables` (InitHookTables) from `hotkeys`; while `suspended`
// only hotkeys exempt from Suspend count.
void BuildHookTablesFrom(HookTables& tables, HotkeyDef* const* hotkeys, int count, bool suspended);
