/*
 * Holds the script timers in a linked list and runs the due ones when the pump calls CheckTimers.
 * Switching timers on and off keeps a count of enabled entries, which decides whether the pump
 * timer must go on ticking. A walk pushes one thread record at its first due timer, resets it for
 * each further one and pops it at the end.
 */
#include "events/script_timers.h"

#include <cwchar>
#include <new>

#include "core/arena.h"
#include "core/error_report.h"
#include "events/message_pump.h"
#include "events/scheduler.h"
#include "core/thread_limits.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "exec/prepare_args.h"
#include "gui/tray_icon.h"
#include "loader/block_prep.h"
#include "names/labels.h"
#include "loader/script_line.h"
#include "values/number_text.h"

namespace {

TimerEntry* g_first = nullptr;
TimerEntry* g_last = nullptr;
int g_count = 0;
// Must agree with the Enabled flags, so change those only through EnableTimer and DisableTimer.
int g_enabledCount = 0;

}  // namespace

TimerEntry* FindTimer(const ScriptLabel* label) {
    for (TimerEntry* timer = g_first; timer; timer = timer->Next)
        if (timer->Label == label) return timer;
    return nullptr;
}

// Does not look for an existing entry; call FindTimer first to keep one timer per label.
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

// Leaves LastRun alone, so the caller decides when the first period begins.
void EnableTimer(TimerEntry& timer) {
    if (timer.Enabled) return;
    timer.Enabled = true;
    ++g_enabledCount;
    StartPumpTimer();
}

void DisableTimer(TimerEntry& timer) {
    if (!timer.Enabled) return;
    timer.Enabled = false;
    // A wait still in progress keeps the pump timer: it would never wake without it.
    --g_enabledCount;
    if (!PumpTimerStillNeeded() && PumpNesting() == 0) StopPumpTimer();
}


TimerEntry* FirstTimer() { return g_first; }
int TimerCount() { return g_count; }
int EnabledTimerCount() { return g_enabledCount; }

bool CheckTimers() {
    if (PausedThreadCount() > 0 || !CurrentThread().TimersEnabled || ThreadCount() >= MaxThreadsSetting() ||
        !IsThreadInterruptible())
        return false;
    ThreadLaunchFrame frame;
    bool launched = false;
    // Read before the push, because afterwards the current record is that of the timer being run.
    const int32_t currentPriority = CurrentThread().Priority;
    for (TimerEntry* timer = g_first; timer; timer = timer->Next) {
        if (!timer->Enabled || timer->Running || timer->Priority < currentPriority) continue;
        // Read anew for each timer, as an earlier label in the walk may have run for long.
        const DWORD now = GetTickCount();
        // With a period of 250 and a last run at tick 1000, the timer is due from tick 1250.
        if (now - timer->LastRun < DWORD(timer->PeriodMs)) continue;
        if (!launched) {
            // The timers of this walk share one new record, each starting afresh in it.
            if (!PushThreadRecord()) return false;
            ++ThreadCount();
            SaveErrorLevel(frame);
            launched = true;
        }
        // Stamped before the label runs, so periods count from start to start.
        timer->LastRun = now;
        // Disabled ahead of the run, so the label can switch its own timer on again and have that
        // last.
        if (timer->RunOnce) DisableTimer(*timer);
        Pacing().LastPeekTime = now;
        StartThreadState(false, timer->Priority, false, FirstCommandOf(timer->Label));
        // A pump inside the label may call CheckTimers again; this count makes it pass over the
        // timer.
        ++timer->Running;
        (void)RunLabel(timer->Label);
        --timer->Running;
    }
    if (launched) EndThread(frame);
    return launched;
}
