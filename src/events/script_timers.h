#pragma once
// Script timers (SetTimer): one entry per label ever named, in creation order, never freed.
// The pump runs the due ones as threads on every tick.
#include <windows.h>

#include <cstdint>

struct ScriptLabel;

struct TimerEntry {
    ScriptLabel* Label = nullptr;
    int32_t PeriodMs = 250;
    DWORD LastRun = 0;
    int32_t Priority = 0;
    int32_t Running = 0;   // its threads now running
    bool Enabled = false;
    bool RunOnce = false;  // a negative period: disabled after its first run
    TimerEntry* Next = nullptr;
};

TimerEntry* FirstTimer();
int TimerCount();
int EnabledTimerCount();

// Runs every timer that is due, each as a thread in a fresh record (one record shared by
// the timers of one walk); true when it ran at least one.
bool CheckTimers();

// The timer of `label`, or none yet.
TimerEntry* FindTimer(const ScriptLabel* label);
// A new disabled timer for `label` at the end of the list; none when memory is out.
TimerEntry* CreateTimer(ScriptLabel* label);
// Switching a timer on starts the pump's tick; switching the last one off stops it.
void EnableTimer(TimerEntry& timer);
void DisableTimer(TimerEntry& timer);
