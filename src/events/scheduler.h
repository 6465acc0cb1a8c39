#pragma once
// Launching and finishing pseudo-threads, and the rules of interruption. Every event that
// runs script code (timer, OnMessage monitor, clipboard change, OnExit, and the hotkey, menu
// and GUI events of their subsystems) goes through BeginThread/EndThread, so that the
// running-thread count, the thread records and the saved ErrorLevel stay in matched pairs.
#include <windows.h>

#include <cstdint>

#include "base/exec_result.h"
#include "events/thread_state.h"
#include "loader/command_table.h"

struct ScriptLabel;
struct ScriptLine;

// Internal operations that must not be interrupted (a Send in progress) clear this around
// themselves and restore it.
bool& AllowInterruption();

// Threads paused by Pause (the idle record's own paused state outside the auto-execute
// section is not counted).
int& PausedThreadCount();

// The ErrorLevel text of the interrupted thread, kept in the launch frame of the one that
// interrupted it.
constexpr size_t SavedErrorLevelChars = 127;
struct ThreadLaunchFrame {
    wchar_t SavedErrorLevel[SavedErrorLevelChars + 1] = {};
};
void SaveErrorLevel(ThreadLaunchFrame& frame);
void RestoreErrorLevel(const ThreadLaunchFrame& frame);

// Makes the current record a fresh copy of the thread defaults with `priority`; with `push`
// it first counts a new thread and moves to the next record. Unless `skipUninterruptible`,
// the thread starts critical when `firstCommand` is Critical, and otherwise uninterruptible
// for the Thread-Interrupt period. False when the stack is full (nothing changed).
bool StartThreadState(bool push, int32_t priority, bool skipUninterruptible, CommandId firstCommand);

// Whether the current thread may be interrupted now (ends an expired uninterruptible period).
bool IsThreadInterruptible();

// The commands that still run when the thread limit is reached.
bool IsEmergencyCommand(CommandId id);
// The thread-limit test of an event whose label starts at `firstLine`.
bool ThreadLimitAllows(const ScriptLine* firstLine);
// The command id of a label's first line (none for a label without lines).
CommandId FirstCommandOf(const ScriptLabel* label);

// A whole event thread for a label: save ErrorLevel, push a record from the defaults, set
// the rest and peek times, run the label, then pop and restore. `prepare`, when given, runs
// on the new record before the label (event fields, last-found window). The caller has
// already applied the limits and the priority test.
using ThreadPreparer = void (*)(ThreadState& thread, void* context);
ExecResult RunEventThread(ScriptLabel* label, int32_t priority, ThreadPreparer prepare = nullptr,
                          void* context = nullptr);

// The begin and end halves, for launchers that run something other than a plain label.
bool BeginThread(ThreadLaunchFrame& frame, int32_t priority, CommandId firstCommand,
                 bool skipUninterruptible = false);
void EndThread(const ThreadLaunchFrame& frame);

// The OnExit routine as a thread of its own (the exit module's runner); false when its
// execution failed, and the record is then left for the process end.
bool RunOnExitThread(ScriptLabel* label);

// Start of the auto-execute section: the 23-hour re-check timer, and (when the section has
// lines) the 100 ms timer after which its settings become the defaults of new threads.
void StartAutoExecuteTimers(bool withTimeout);
void StopAutoExecuteTimer();

// The pump timer (id 9, 10 ms): runs while a timed wait, an enabled script timer or a
// joystick hotkey needs polling.
void StartPumpTimer();
void StopPumpTimer();
// A tick of the pump timer.
bool IsPumpTimerMessage(const MSG& msg);
// Whether anything besides an ending wait still needs the pump timer.
bool PumpTimerStillNeeded();

// Joystick hotkeys register their poll here; the pump calls it on every tick.
using JoystickPoller = void (*)();
void SetJoystickPoller(JoystickPoller poller);
void PollJoysticks();

// Timer ids on the main window.
constexpr UINT_PTR PumpTimerId = 9;
constexpr UINT_PTR AutoExecTimerId = 11;
constexpr UINT_PTR InterruptRecheckTimerId = 14;
constexpr UINT PumpTimerMs = 10;
constexpr UINT AutoExecTimeoutMs = 100;
constexpr UINT InterruptRecheckMs = 82800000;  // 23 hours
