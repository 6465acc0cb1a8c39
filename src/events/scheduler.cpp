/*
 * Keeps the stack of pseudo-threads and decides when one may interrupt another. A launcher tests
 * the limits, then BeginThread saves ErrorLevel and pushes a record made from the defaults, the
 * script code runs, and EndThread undoes this. Whether the current thread can be interrupted is
 * worked out on demand from its record, the global switch and the menu state. The timers here give
 * the message wait its tick, turn the auto-execute settings into thread defaults and recheck
 * expired uninterruptible periods.
 */
#include "events/scheduler.h"

#include <cwchar>

#include "core/script_context.h"
#include "exec/execute_lines.h"
#include "events/script_timers.h"
#include "core/thread_limits.h"
#include "gui/main_window.h"
#include "gui/tray_icon.h"
#include "names/labels.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

bool g_allowInterruption = true;
// While this is above zero, CheckTimers runs no script timers.
int g_pausedThreadCount = 0;
bool g_pumpTimerRunning = false;
// Remembered from the start so that StopPumpTimer kills the timer on the window that owns it; null
// means the thread timer is in use.
HWND g_pumpTimerWindow = nullptr;
UINT_PTR g_threadTimerId = 0;
bool g_autoExecTimerRunning = false;
JoystickPoller g_joystickPoller = nullptr;

// The auto-execute section has run 100 ms: threads launched from now on start from the
// settings it has made so far, without its run-time state.
void CALLBACK AutoExecTimeout(HWND window, UINT, UINT_PTR id, DWORD) {
    // A system timer repeats until killed, so this makes it fire once.
    KillTimer(window, id);
    g_autoExecTimerRunning = false;
    if (!Script().AutoExecRunning || !ThreadStackExists()) return;
    // Taken from the base record, since another thread may be running on top when the timer fires.
    // The run state is cleared in a copy because the section itself is still using the record.
    ThreadState copy = ThreadStackBase();
    ForgetRunState(copy);
    DefaultThreadState() = copy;
}

// Its only job is to notice that an uninterruptible period has run out even when no other
// message comes for a long time.
void CALLBACK InterruptRecheck(HWND, UINT, UINT_PTR, DWORD) { IsThreadInterruptible(); }

}  // namespace

bool& AllowInterruption() { return g_allowInterruption; }

int& PausedThreadCount() { return g_pausedThreadCount; }

// Keeps at most 127 characters, so a 200-character ErrorLevel comes back as its first 127. Without
// the variable the saved text is empty.
void SaveErrorLevel(ThreadLaunchFrame& frame) {
    frame.SavedErrorLevel[0] = L'\0';
    ScriptVar* var = ErrorLevelVar();
    if (!var) return;
    const wchar_t* text = var->ContentsPointer();
    size_t length = var->TextLength();
    if (length > SavedErrorLevelChars) length = SavedErrorLevelChars;
    wmemcpy(frame.SavedErrorLevel, text, length);
    frame.SavedErrorLevel[length] = L'\0';
}

void RestoreErrorLevel(const ThreadLaunchFrame& frame) {
    if (ScriptVar* var = ErrorLevelVar()) (void)var->AssignText(frame.SavedErrorLevel, ptrdiff_t(wcslen(frame.SavedErrorLevel)));
}

// The push comes first because it is the step that can fail, and nothing has been changed by then.
// CheckTimers passes `push` as false to reuse one record for several timers.
bool StartThreadState(bool push, int32_t priority, bool skipUninterruptible, CommandId firstCommand) {
    if (push) {
        if (!PushThreadRecord()) return false;
        ++ThreadCount();
    }
    ThreadState& thread = CurrentThread();
    // Overwrites the whole record, so nothing set by an earlier user of it carries over; event
    // fields must therefore be filled in after this call.
    thread = DefaultThreadState();
    thread.Priority = priority;
    if (push) RefreshTrayIcon(false);
    ExecutionPacing& pacing = Pacing();
    pacing.LinesSinceRest = 0;
    if (!skipUninterruptible) {
        // Applied before the first line executes, so no event can slip in ahead of a Critical
        // command that opens the thread.
        if (!thread.IsCritical && firstCommand == CmdCritical) {
            thread.IsCritical = 1;
            thread.LinesPerBatch = -1;
            thread.BatchIntervalMs = -1;
        }
        // Either limit at zero switches the uninterruptible start off; a critical thread is
        // uninterruptible regardless.
        if ((pacing.InterruptTimeLimit && pacing.InterruptLineLimit) || thread.IsCritical) {
            thread.Interruptible = 0;
            if (!thread.IsCritical) {
                // A negative limit sets no expiry by time, as IsThreadInterruptible only ends
                // periods of 0 ms or more. With a limit of 15, a thread started at tick 1000
                // becomes interruptible at the first check from tick 1015 on.
                if (pacing.InterruptTimeLimit < 0) {
                    thread.UninterruptibleMs = -1;
                } else {
                    thread.InterruptStartTime = GetTickCount();
                    thread.UninterruptibleMs = pacing.InterruptTimeLimit;
                }
            }
        }
    }
    return true;
}

bool IsThreadInterruptible() {
    if (!g_allowInterruption || MenuVisibleState()) return false;
    ThreadState& thread = CurrentThread();
    // The period ends only when someone asks. The unsigned difference stays right across a wrap of
    // the tick count, and the flag, once set, is not undone by a later wrap. Critical threads are
    // left out, so they have no expiry here.
    if (!thread.Interruptible && !thread.IsCritical && thread.UninterruptibleMs >= 0 &&
        GetTickCount() - thread.InterruptStartTime >= DWORD(thread.UninterruptibleMs))
        thread.Interruptible = 1;
    return thread.Interruptible != 0;
}

bool IsEmergencyCommand(CommandId id) {
    switch (id) {
        case CmdExitApp:
        case CmdPause:
        case CmdEdit:
        case CmdReload:
        case CmdKeyHistory:
        case CmdListLines:
        case CmdListVars:
        case CmdListHotkeys:
            return true;
        default:
            return false;
    }
}

// With a limit of 10, ordinary commands start up to a count of 9, emergency commands up to 11. A
// null `firstLine` gets no extra room.
bool ThreadLimitAllows(const ScriptLine* firstLine) {
    const int limit = MaxThreadsSetting();
    if (ThreadCount() < limit) return true;
    return ThreadCount() < limit + 2 && firstLine && IsEmergencyCommand(firstLine->Command);
}

CommandId FirstCommandOf(const ScriptLabel* label) {
    return label && label->Line ? label->Line->Command : CommandId(CmdNoCommand);
}

// On false no record was pushed, so the caller must not call EndThread.
bool BeginThread(ThreadLaunchFrame& frame, int32_t priority, CommandId firstCommand, bool skipUninterruptible) {
    SaveErrorLevel(frame);
    if (!StartThreadState(true, priority, skipUninterruptible, firstCommand)) return false;
    ExecutionPacing& pacing = Pacing();
    // Fresh stamps keep the time used by the interrupted thread from counting against the new one.
    pacing.LastRestTime = pacing.LastPeekTime = GetTickCount();
    return true;
}

// Must match one successful push. The interrupted thread's record is back in place before its
// ErrorLevel is restored and the icon redrawn.
void EndThread(const ThreadLaunchFrame& frame) {
    --ThreadCount();
    PopThreadRecord();
    RestoreErrorLevel(frame);
    RefreshTrayIcon(false);
}

ExecResult RunEventThread(ScriptLabel* label, int32_t priority, ThreadPreparer prepare, void* context) {
    ThreadLaunchFrame frame;
    if (!BeginThread(frame, priority, FirstCommandOf(label))) return ExecResult::Fail;
    // Has to follow BeginThread, which would otherwise overwrite the fields it sets.
    if (prepare) prepare(CurrentThread(), context);
    const ExecResult result = RunLabel(label);
    EndThread(frame);
    return result;
}

void StartAutoExecuteTimers(bool withTimeout) {
    HWND window = MainWindow();
    if (!window) return;
    SetTimer(window, InterruptRecheckTimerId, InterruptRecheckMs, InterruptRecheck);
    if (withTimeout && !g_autoExecTimerRunning) {
        SetTimer(window, AutoExecTimerId, AutoExecTimeoutMs, AutoExecTimeout);
        g_autoExecTimerRunning = true;
    }
}

// The flag makes this harmless when the timer has already fired or was not started.
void StopAutoExecuteTimer() {
    if (!g_autoExecTimerRunning) return;
    if (HWND window = MainWindow()) KillTimer(window, AutoExecTimerId);
    g_autoExecTimerRunning = false;
}

// There is one timer for all users and no count of starts, so whoever stops it must first check
// PumpTimerStillNeeded and PumpNesting.
void StartPumpTimer() {
    if (g_pumpTimerRunning) return;
    if (HWND window = MainWindow()) {
        g_pumpTimerWindow = window;
        // Stays false when SetTimer fails, so the next start tries again.
        g_pumpTimerRunning = SetTimer(window, PumpTimerId, PumpTimerMs, nullptr) != 0;
    } else {
        // Without the main window (a test harness) a thread timer wakes the wait instead.
        g_pumpTimerWindow = nullptr;
        g_threadTimerId = SetTimer(nullptr, 0, PumpTimerMs, nullptr);
        g_pumpTimerRunning = g_threadTimerId != 0;
    }
}

void StopPumpTimer() {
    if (!g_pumpTimerRunning) return;
    if (g_pumpTimerWindow) KillTimer(g_pumpTimerWindow, PumpTimerId);
    else KillTimer(nullptr, g_threadTimerId);
    g_pumpTimerRunning = false;
}

bool IsPumpTimerMessage(const MSG& msg) {
    // A nonzero lParam is a timer with its own callback, such as the two set in
    // StartAutoExecuteTimers; those have to be dispatched normally.
    if (msg.message != WM_TIMER || msg.lParam) return false;
    if (msg.hwnd) return msg.hwnd == MainWindow() && msg.wParam == PumpTimerId;
    return g_threadTimerId && msg.wParam == g_threadTimerId;
}

// Timed waits are not included here; callers look at the pump nesting for those.
bool PumpTimerStillNeeded() { return EnabledTimerCount() > 0 || g_joystickPoller; }

void SetJoystickPoller(JoystickPoller poller) {
    g_joystickPoller = poller;
    // Started at once, so that a pump already blocked in the system's wait begins to tick.
    if (poller) StartPumpTimer();
}

void PollJoysticks() {
    if (g_joystickPoller) g_joystickPoller();
}

bool RunOnExitThread(ScriptLabel* label) {
    ThreadLaunchFrame frame;
    // The exit routine runs whatever the interruption settings: skip the uninterruptible start.
    if (!BeginThread(frame, 0, FirstCommandOf(label), true)) return false;
    // The routine handles no window message, so its record must not claim one.
    CurrentThread().DispatchedMsg = 0;
    CurrentThread().DispatchingMessage = 0;
    const ExecResult result = RunLabel(label);
    if (result == ExecResult::Fail || result == ExecResult::Fatal) return false;
    EndThread(frame);
    return true;
}
