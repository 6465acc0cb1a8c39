/*
 * Carries out the script commands that control threads and the program: sleeping, critical
 * sections, thread settings, pausing, suspending, the exit routine and reloading. Most only change
 * state that other modules act on: the current or underlying thread record, the shared pacing
 * limits or the script context. Sleep differs in that it runs the message pump, so other threads
 * can launch during it. Bad parameters are reported as line errors, and that result is returned to
 * the caller.
 */
#include "events/thread_commands.h"

#include <climits>
#include <cwchar>

#include "core/error_report.h"
#include "core/exit.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "events/scheduler.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "gui/tray_icon.h"
#include "hotkeys/suspend.h"
#include "loader/block_prep.h"
#include "loader/labels.h"
#include "loader/script_line.h"
#include "values/number_text.h"

namespace {

// Buffered hotkey presses are discarded when a thread pauses; the hotkey subsystem installs it.
void (*g_discardPendingHotkeys)() = nullptr;

// The early return keeps flag and count in step: counting one thread twice would leave the count
// above zero after it resumes, and timers would stay blocked.
void PauseThread(ThreadState& thread) {
    if (thread.IsPaused) return;
    if (g_discardPendingHotkeys) g_discardPendingHotkeys();
    thread.IsPaused = 1;
    ++PausedThreadCount();
    RefreshTrayIcon(false);
}

void UnpauseThread(ThreadState& thread) {
    if (!thread.IsPaused) return;
    thread.IsPaused = 0;
    --PausedThreadCount();
    RefreshTrayIcon(false);
}

ExecResult InvalidFirstParameter(ScriptLine* line) {
    return ReportLineError(line, L"Parameter #1 invalid  The current thread will exit.", ErrorKind::Error, ArgText(0));
}

}  // namespace

void SetPendingHotkeyDiscarder(void (*discard)()) { g_discardPendingHotkeys = discard; }

ExecResult SleepCommand(ScriptLine* line) {
    int64_t delay = ArgToInteger(line, 0);
    // The pump's own special values are not delays a script can ask for.
    if (delay < -1) delay = -1;
    // Without the cap the cast to int would change larger values; the longest sleep is thus
    // 2147483647 ms, nearly 25 days.
    if (delay > INT_MAX) delay = INT_MAX;
    MessagePump(int(delay), PumpMode::Wait);
    return Ok;
}

// Blank and "On" give a peek interval of 16 ms, and a positive number gives its own: "30" means on
// with 30 ms. "0" means off, while a negative number such as -5 means on with 16 ms.
ExecResult CriticalCommand(ScriptLine* line) {
    const wchar_t* value = ArgText(0);
    bool on;
    int32_t peek = 16;
    if (!*value || _wcsicmp(value, L"On") == 0) {
        on = true;
    } else if (_wcsicmp(value, L"Off") == 0) {
        on = false;
    } else {
        const int64_t number = TextToInteger(value);
        on = number != 0;
        if (on) peek = number > INT32_MAX ? INT32_MAX : number < 0 ? 16 : int32_t(number);
    }
    ThreadState& thread = CurrentThread();
    if (on) {
        thread.IsCritical = 1;
        thread.PeekIntervalMs = peek;
        // Together with IsCritical this holds until changed, since IsThreadInterruptible does not
        // expire critical threads.
        thread.Interruptible = 0;
        thread.LinesPerBatch = -1;
        thread.BatchIntervalMs = -1;
    } else {
        thread.IsCritical = 0;
        thread.PeekIntervalMs = 5;
        // Takes effect at once, and also cuts short what was left of the thread's uninterruptible
        // start.
        thread.Interruptible = 1;
    }
    return Ok;
}

ExecResult ThreadCommand(ScriptLine*) {
    const wchar_t* first = ArgText(1);
    const wchar_t* second = ArgText(2);
    ExecutionPacing& pacing = Pacing();
    switch (ParseThreadSubCommand(ArgText(0), ThreadInvalid)) {
        case ThreadPriority:
            CurrentThread().Priority = int32_t(TextToInteger(first));
            break;
        case ThreadInterrupt:
            // A blank parameter leaves its limit as it was. The limits are shared and are read by
            // StartThreadState, so they shape threads started later, not the current one's period.
            if (*first) pacing.InterruptTimeLimit = int32_t(TextToInteger(first));
            if (*second) pacing.InterruptLineLimit = int32_t(TextToInteger(second));
            break;
        case ThreadNoTimers:
            // A blank or nonzero parameter turns timers off for this thread; "0" turns them back
            // on.
            CurrentThread().TimersEnabled = (*first && TextToInteger(first) == 0) ? 1 : 0;
            break;
        default:
            break;
    }
    return Ok;
}

ExecResult PauseCommand(ScriptLine* line) {
    const int word = ParseOnOffToggle(ArgText(0));
    if (word == WordInvalid) return InvalidFirstParameter(line);
    const bool underlyingToo = ArgLength(line, 1) && TextToInteger(ArgText(1)) != 0;
    // The thread beneath the current one. A command that resumes a paused script runs in a new
    // thread above it, so this is the record to unpause.
    ThreadState* underlying = UnderlyingThread();
    switch (word) {
        case WordToggle:
        case WordNeither:
            // A toggle resumes a paused underlying thread and otherwise falls through to pausing.
            if (underlying && underlying->IsPaused) {
                UnpauseThread(*underlying);
                return Ok;
            }
            [[fallthrough]];
        case WordOn:
            // By default the command pauses the thread that runs it; a nonzero second parameter
            // picks the one beneath, and does nothing if there is none.
            if (!underlyingToo) PauseThread(CurrentThread());
            else if (underlying) PauseThread(*underlying);
            return Ok;
        case WordOff:
            if (underlying) UnpauseThread(*underlying);
            return Ok;
        default:
            return Ok;
    }
}

ExecResult SuspendCommand(ScriptLine* line) {
    switch (ParseSuspendWord(ArgText(0))) {
        case WordOn:
            SetScriptSuspended(true);
            return Ok;
        case WordOff:
            SetScriptSuspended(false);
            return Ok;
        case WordToggle:
        case WordNeither:
            ToggleScriptSuspended();
            return Ok;
        // Changes nothing when executed.
        case WordPermit:
            return Ok;
        default:
            return InvalidFirstParameter(line);
    }
}

ExecResult OnExitCommand(ScriptLine* line) {
    ScriptContext& script = Script();
    // A blank parameter removes the exit routine.
    if (ArgLength(line, 0) == 0) {
        script.ExitRoutineLabel = nullptr;
        return Ok;
    }
    // Uses the label stored with the line if there is one, and otherwise looks the text up by name
    // at run time.
    ScriptLabel* label = LoadValueLabel(*line);
    if (!label) label = LookupLabel(ArgText(0));
    if (!label)
        return ReportLineError(line, L"Target label does not exist.  The current thread will exit.", ErrorKind::Error,
                               ArgText(0));
    // Set only once a label is found, so a failed command leaves the earlier routine in place.
    script.ExitRoutineLabel = label;
    return Ok;
}

ExecResult ReloadCommand(ScriptLine*) {
    // The new copy asks this one to exit; until then the script goes on.
    RestartProgram(true);
    return Ok;
}
