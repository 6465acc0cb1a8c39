#pragma once
// The commands of the scheduler: Sleep, Critical, Thread, Pause, Suspend; and OnExit and
// Reload of the program's life cycle.
#include "core/exec_result.h"

struct ScriptLine;

ExecResult SleepCommand(ScriptLine* line);
ExecResult CriticalCommand(ScriptLine* line);
ExecResult ThreadCommand(ScriptLine* line);
ExecResult PauseCommand(ScriptLine* line);
ExecResult SuspendCommand(ScriptLine* line);
ExecResult OnExitCommand(ScriptLine* line);
ExecResult ReloadCommand(ScriptLine* line);

// Pausing a thread discards the hotkey presses buffered at the thread limit; the hotkey
// subsystem installs the routine that does it.
void SetPendingHotkeyDiscarder(void (*discard)());
