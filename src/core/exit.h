#pragma once
// Ending the program: the orderly exit with its OnExit routine, the tear-down in its fixed
// order, and Reload.
#include "core/script_context.h"

// Returns only when an OnExit routine ran and did not exit itself (the exit is cancelled).
// `mustEnd` (the main window is being destroyed) ends the program after the routine anyway.
void RequestExit(ExitReason reason, bool mustEnd, int exitCode);

// Runs the tear-down below in order and ends the process. A call made from inside the
// tear-down (an object's destructor running ExitApp) goes on from the step after the one
// running, with the new exit code, so nothing is released twice.
[[noreturn]] void EndProcess(int exitCode);

// Runs the OnExit routine as a new thread and ends that thread again; false when the
// routine's execution failed. Installed by the thread scheduler: it pushes a record from
// the thread defaults, saves ErrorLevel, updates the tray icon, makes the label current and
// runs it. Without a runner an OnExit routine cannot run and the exit goes ahead.
using OnExitRunner = bool (*)(ScriptLabel* label);
void SetOnExitRunner(OnExitRunner runner);
// The OnExit routine is running (a second exit request inside it ends the program at once).
bool OnExitRoutineRunning();

// The tear-down, in the order it runs. The first five stages are EndProcess itself; the
// rest is the process-end clean-up, which runs after them, just before the process ends.
enum class EndStage : int {
    ReleaseObjects,         // objects held by global variables, then by static variables of
                            // script functions (may run destructors); skipped for exit code 2
    MainWindow,             // mark the exit as under way and destroy the main window
    // (the quit message with the exit code is posted here)
    StopInput,              // the input hooks and their thread
    MessageHook,            // the message hook, when one is installed
    Hotkeys,                // unregister every system hotkey
    CleanupHooks,           // process-end clean-up from here on: stop the hooks
    CleanupTrayIcon,        // remove the tray icon if it was added
    CleanupSplashProgress,  // the 10 SplashImage and 10 Progress windows, fonts, brushes, pictures
    CleanupGuiWindows,      // all 99 GUI windows, then the GUI fonts
    CleanupCustomTrayIcons,
    CleanupScriptMenus,
    CleanupToolTips,
    CleanupEditFont,        // the main window's edit-control font
    CleanupClipboardChain,  // leave the clipboard-viewer chain
    CleanupSoundPlay,       // (built in: closes ZRB_PlayMe when SoundPlay was used)
    CleanupProcessLock,     // delete the process-wide lock
    Count
};

using EndProcessStep = void (*)(int exitCode);
// Registers a step of the subsystem that owns that part of the tear-down. Steps of one
// stage run in the order they were registered.
void AddEndProcessStep(EndStage stage, EndProcessStep step);
// A step with no fixed place: it runs last, just before the process ends.
void AddEndProcessStep(EndProcessStep step);

// SoundPlay opened its multimedia device: the clean-up closes it.
void NoteSoundPlayUsed();

// Reload: starts a new copy of the program with "/restart" in the initial working
// directory; the copy asks this one to exit. True when the new process was started.
// With `displayErrors` a failure is reported against the current line.
bool RestartProgram(bool displayErrors);
