#pragma once
// Ending the program: the orderly exit with its OnExit routine, and the final tear-down.
#include "core/script_context.h"

// Returns only when an OnExit routine ran and did not exit itself (the exit is cancelled).
// `mustEnd` (the main window is being destroyed) ends the program after the routine anyway.
void RequestExit(ExitReason reason, bool mustEnd, int exitCode);

[[noreturn]] void EndProcess(int exitCode);

// Runs the OnExit routine as a new thread; false when its execution failed. Installed by
// the thread scheduler once it exists; until then no OnExit routine can be set.
using OnExitRunner = bool (*)(ScriptLabel* label);
void SetOnExitRunner(OnExitRunner runner);

// Tear-down steps owned by later subsystems (releasing objects held in variables, the main
// window, hooks, hotkeys), registered in the order they must run inside EndProcess.
using EndProcessStep = void (*)(int exitCode);
void AddEndProcessStep(EndProcessStep step);
