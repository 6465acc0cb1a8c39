/*
 * Runs the script commands that steer threads and script-wide state: sleeping, criticality, thread
 * settings, pausing, suspending, the exit routine, reloading and timers. Each routine reads its
 * arguments by index, changes the current or underlying thread, the shared pacing, the script
 * context or a timer entry, and returns an ExecResult. PauseThread and UnpauseThread are the two
 * places here that change a thread's paused flag, and they keep the shared paused count in step
 * with it.
 */
#include "base/messages.h"
#include "commands/command_routines.h"

#include <climits>
#include <cwchar>

#include "core/error_report.h"
#include "core/exit.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "events/scheduler.h"
#include "events/script_timers.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "gui/tray_icon.h"
#include "hotkeys/suspend.h"
#include "loader/line_data.h"
#include "loader/block_prep.h"
#include "names/labels.h"
#include "loader/script_line.h"
#include "values/number_text.h"

namespace {

// Buffered hotkey presses are discarded when a thread pauses; the hotkey subsystem installs it.
void (*g_discardPendingHotkeys)() = nullptr;

// The early return makes the call repeatable: pausing a paused thread must not count it twice, or
// the count would stay above zero after one unpause.
void PauseThread(ThreadState& thread) {
    if (thread.IsPaused) return;
    if (g_discardPendingHotkeys) g_discardPendingHotkeys();
    thread.IsPaused = 1;
    ++PausedThreadCount();
    RefreshTrayIcon(false);
}

// Mirrors PauseThread; the check keeps the count from dropping for a thread that was not paused.
void UnpauseThread(ThreadState& thread) {
    if (!thread.IsPaused) return;
    thread.IsPaused = 0;
    --PausedThreadCount();
    RefreshTrayIcon(false);
}

// Leading blanks, an optional sign, decimal or 0x-hexadecimal digits.
int64_t ParseTimerNumber(const wchar_t* text) { return TextToInteger(text); }

ExecResult InvalidFirstParameter(ScriptLine* line) {
    return ReportThreadError(line, Msg::Param1Invalid, ArgText(0));
}

}  // namespace

void SetPendingHotkeyDiscarder(void (*discard)()) { g_discardPendingHotkeys = discard; }

ExecResult SleepCommand(ScriptLine* line) {
    int64_t delay = ArgToInteger(line, 0);
    // The pump's own special values are not delays a script can ask for.
    if (delay < -1) delay = -1;
    // Clamped before the cast to int: 5000000000 becomes 2147483647 instead of wrapping to an
    // unrelated value.
    if (delay > INT_MAX) delay = INT_MAX;
    MessagePump(int(delay), PumpMode::Wait);
    return ExecResult::Ok;
}

// Blank or "On" turns criticality on with a peek interval of 16, "Off" or 0 turns it off, and
// another number turns it on with that interval: "30" gives 30, while "-1" falls back to 16.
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
        thread.Interruptible = 0;
        thread.LinesPerBatch = -1;
        thread.BatchIntervalMs = -1;
    } else {
        // Turning it off resets the peek interval to 5. The two batch values set above are left at
        // -1.
        thread.IsCritical = 0;
        thread.PeekIntervalMs = 5;
        thread.Interruptible = 1;
    }
    return ExecResult::Ok;
}

ExecResult ThreadCommand(ScriptLine*) {
    const wchar_t* first = ArgText(1);
    const wchar_t* second = ArgText(2);
    ExecutionPacing& pacing = Pacing();
    switch (ParseThreadSubCommand(ArgText(0), ThreadInvalid)) {
        case ThreadPriority:
            // Affects the current thread alone, whereas the Interrupt case below changes pacing
            // shared by the whole script.
            CurrentThread().Priority = int32_t(TextToInteger(first));
            break;
        case ThreadInterrupt:
            // A blank parameter leaves its limit as it was, so either one can be changed without
            // the other.
            if (*first) pacing.InterruptTimeLimit = int32_t(TextToInteger(first));
            if (*second) pacing.InterruptLineLimit = int32_t(TextToInteger(second));
            break;
        case ThreadNoTimers:
            // Timers stay enabled only for an explicit zero: blank and "1" both store 0, "0"
            // stores 1.
            CurrentThread().TimersEnabled = (*first && TextToInteger(first) == 0) ? 1 : 0;
            break;
        // An unknown subcommand is ignored and still returns Ok, unlike a bad word in
        // PauseCommand.
        default:
            break;
    }
    return ExecResult::Ok;
}

ExecResult PauseCommand(ScriptLine* line) {
    const int word = ParseOnOffToggle(ArgText(0));
    if (word == WordInvalid) return InvalidFirstParameter(line);
    const bool underlyingToo = ArgLength(line, 1) && TextToInteger(ArgText(1)) != 0;
    ThreadState* underlying = UnderlyingThread();
    switch (word) {
        case WordToggle:
        case WordNeither:
            // Toggling looks at the underlying thread's flag, not the current one's. If that
            // thread is paused it resumes and the command is done; otherwise the toggle acts as
            // On.
            if (underlying && underlying->IsPaused) {
                UnpauseThread(*underlying);
                return ExecResult::Ok;
            }
            [[fallthrough]];
        case WordOn:
            // With no underlying thread, a request to pause it does nothing and still succeeds.
            if (!underlyingToo) PauseThread(CurrentThread());
            else if (underlying) PauseThread(*underlying);
            return ExecResult::Ok;
        case WordOff:
            if (underlying) UnpauseThread(*underlying);
            return ExecResult::Ok;
        default:
            return ExecResult::Ok;
    }
}

ExecResult SuspendCommand(ScriptLine* line) {
    switch (ParseSuspendWord(ArgText(0))) {
        case WordOn:
            SetScriptSuspended(true);
            return ExecResult::Ok;
        case WordOff:
            SetScriptSuspended(false);
            return ExecResult::Ok;
        case WordToggle:
        case WordNeither:
            ToggleScriptSuspended();
            return ExecResult::Ok;
        // Permit changes nothing here, but must be accepted so that it is not reported as an
        // invalid parameter.
        case WordPermit:
            return ExecResult::Ok;
        default:
            return InvalidFirstParameter(line);
    }
}

ExecResult OnExitCommand(ScriptLine* line) {
    ScriptContext& script = Script();
    if (ArgLength(line, 0) == 0) {
        script.ExitRoutineLabel = nullptr;
        return ExecResult::Ok;
    }
    // A label already attached to the line is used first; otherwise the argument's text is looked
    // up now. If neither gives a label, the error is reported and the previous exit routine stays.
    ScriptLabel* label = LoadValueLabel(*line);
    if (!label) label = LookupLabel(ArgText(0));
    if (!label)
        return ReportLineError(line, ThreadExitText(Msg::TargetLabelMissing), ErrorKind::Error,
                               ArgText(0));
    script.ExitRoutineLabel = label;
    return ExecResult::Ok;
}

ExecResult ReloadCommand(ScriptLine*) {
    // The new copy asks this one to exit; until then the script goes on.
    RestartProgram(true);
    return ExecResult::Ok;
}

// The label and period are checked before a timer is looked up or created, so a bad argument
// leaves the timers untouched. A blank period with priority 5 on an existing timer changes just
// its priority; a new timer is also enabled and started.
ExecResult SetTimerCommand(ScriptLine* line) {
    ScriptLabel* label = LoadValueLabel(*line);
    if (!label) label = LookupLabel(ArgText(0));
    if (!label)
        return ReportLineError(line, ThreadExitText(Msg::TargetLabelMissing), ErrorKind::Error,
                               ArgText(0));
    const wchar_t* period = ArgText(1);
    const bool priorityGiven = ArgLength(line, 2) > 0;
    bool enable = true;
    bool restart = true;
    bool periodGiven = false;
    if (!*period) {
        restart = !priorityGiven;  // a priority alone leaves the period running
    } else if (_wcsicmp(period, L"On") == 0) {
    } else if (_wcsicmp(period, L"Off") == 0) {
        enable = false;
    } else if (IsPureInteger(period, true)) {
        periodGiven = true;
    } else {
        return ReportThreadError(line, Msg::Param2Invalid, period);
    }

    TimerEntry* timer = FindTimer(label);
    const bool created = !timer;
    if (created) {
        timer = CreateTimer(label);
        if (!timer) return ReportLineError(line, Msg::OutOfMemory);
    }
    if (enable) {
        // A priority-only change to an existing timer does not switch it on.
        if (created || restart || *period) EnableTimer(*timer);
    } else {
        DisableTimer(*timer);
    }
    if (periodGiven) {
        const int64_t value = ParseTimerNumber(period);
        // A negative period means run once: "-500" stores 500 with RunOnce set. The limit is
        // tested before negating, so even the lowest 64-bit value becomes INT32_MAX without
        // overflowing.
        if (value < 0) {
            timer->RunOnce = true;
            timer->PeriodMs = value < -INT32_MAX ? INT32_MAX : int32_t(-value);
        } else {
            timer->RunOnce = false;
            timer->PeriodMs = value > INT32_MAX ? INT32_MAX : int32_t(value);
        }
    }
    if (priorityGiven) timer->Priority = int32_t(ParseTimerNumber(ArgText(2)));
    // Counts the period from this moment. A priority-only change to an existing timer skips this,
    // so its current interval is not stretched.
    if (created || restart) timer->LastRun = GetTickCount();
    return ExecResult::Ok;
}
