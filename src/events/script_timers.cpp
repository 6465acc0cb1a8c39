#include "events/script_timers.h"

#include <cwchar>
#include <new>

#include "core/arena.h"
#include "core/error_report.h"
#include "events/message_pump.h"
#include "events/scheduler.h"
#include "events/thread_limits.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "exec/prepare_args.h"
#include "gui/tray_icon.h"
#include "loader/block_prep.h"
#include "loader/labels.h"
#include "loader/script_line.h"
#include "values/number_text.h"

namespace {

TimerEntry* g_first = nullptr;
TimerEntry* g_last = nullptr;
int g_count = 0;
int g_enabledCount = 0;

TimerEntry* FindTimer(const ScriptLabel* label) {
    for (TimerEntry* timer = g_first; timer; timer = timer->Next)
        if (timer->Label == label) return timer;
    return nullptr;
}

TimerEntry* CreateTimer(ScriptLabel* label) {
    void* memory = ScriptArena().Allocate(sizeof(TimerEntry));
    if (!memory) return nullptr;
    TimerEntry* timer = new (memory) TimerEntry();
    timer->Label = label;
    if (g_last) g_last->Next = timer;
    else g_first = timer;
    g_last = timer;
    ++g_count;
    return timer;
}

void Enable(TimerEntry& timer) {
    if (timer.Enabled) return;
    timer.Enabled = true;
    ++g_enabledCount;
    StartPumpTimer();
}

void Disable(TimerEntry& timer) {
    if (!timer.Enabled) return;
    timer.Enabled = false;
    // A wait still in progress keeps the pump timer: it would never wake without it.
    --g_enabledCount;
    if (!PumpTimerStillNeeded() && PumpNesting() == 0) StopPumpTimer();
}

// Leading blanks, an optional sign, decimal or 0x-hexadecimal digits.
int64_t ParseTimerNumber(const wchar_t* text) { return TextToInteger(text); }

}  // namespace

TimerEntry* FirstTimer() { return g_first; }
int TimerCount() { return g_count; }
int EnabledTimerCount() { return g_enabledCount; }

bool CheckTimers() {
    if (PausedThreadCount() > 0 || !CurrentThread().TimersEnabled || ThreadCount() >= MaxThreadsSetting() ||
        !IsThreadInterruptible())
        return false;
    ThreadLaunchFrame frame;
    bool launched = false;
    const int32_t currentPriority = CurrentThread().Priority;
    for (TimerEntry* timer = g_first; timer; timer = timer->Next) {
        if (!timer->Enabled || timer->Running || timer->Priority < currentPriority) continue;
        const DWORD now = GetTickCount();
        if (now - timer->LastRun < DWORD(timer->PeriodMs)) continue;
        if (!launched) {
            // The timers of this walk share one new record, each starting afresh in it.
            if (!PushThreadRecord()) return false;
            ++ThreadCount();
            SaveErrorLevel(frame);
            launched = true;
        }
        timer->LastRun = now;
        if (timer->RunOnce) Disable(*timer);
        Pacing().LastPeekTime = now;
        StartThreadState(false, timer->Priority, false, FirstCommandOf(timer->Label));
        ++timer->Running;
        RunLabel(timer->Label);
        --timer->Running;
    }
    if (launched) EndThread(frame);
    return launched;
}

ExecResult SetTimerCommand(ScriptLine* line) {
    ScriptLabel* label = LoadValueLabel(*line);
    if (!label) label = LookupLabel(ArgText(0));
    if (!label)
        return ReportLineError(line, L"Target label does not exist.  The current thread will exit.", ErrorKind::Error,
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
        return ReportLineError(line, L"Parameter #2 invalid  The current thread will exit.", ErrorKind::Error, period);
    }

    TimerEntry* timer = FindTimer(label);
    const bool created = !timer;
    if (created) {
        timer = CreateTimer(label);
        if (!timer) return ReportLineError(line, L"Out of memory.");
    }
    if (enable) {
        // A priority-only change to an existing timer does not switch it on.
        if (created || restart || *period) Enable(*timer);
    } else {
        Disable(*timer);
    }
    if (periodGiven) {
        const int64_t value = ParseTimerNumber(period);
        if (value < 0) {
            timer->RunOnce = true;
            timer->PeriodMs = value < -INT32_MAX ? INT32_MAX : int32_t(-value);
        } else {
            timer->RunOnce = false;
            timer->PeriodMs = value > INT32_MAX ? INT32_MAX : int32_t(value);
        }
    }
    if (priorityGiven) timer->Priority = int32_t(ParseTimerNumber(ArgText(2)));
    if (created || restart) timer->LastRun = GetTickCount();
    return Ok;
}
