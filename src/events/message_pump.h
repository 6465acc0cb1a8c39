#pragma once
// The message pump: processes the thread's waiting messages, waits or rests for a given
// time, and (once the scheduler exists) launches the script threads that events start.
// Every waiting loop of the program is a MessagePump call plus a condition test.
#include <windows.h>

#include <climits>

enum class PumpMode : int {
    Idle = 0,     // waits for messages for ever (the resident phase); never returns
    Wait = 1,     // returns when the duration has elapsed
    NoBlock = 2,  // as Wait, but no pump nested inside it blocks in the system's wait
};

// Durations with a meaning of their own: negative (-1) processes what is waiting and
// returns without resting; 0 does the same but yields the processor once when the queue
// is empty; PumpTick waits about one 10 ms tick while dispatching (paused threads, polls).
constexpr int PumpTick = INT_MIN;

// The three forms the line executor uses between lines.
constexpr int PumpProcessWaiting = -1;
constexpr int PumpRestMs = 10;

// Returns true when it launched at least one script thread.
bool MessagePump(int durationMs, PumpMode mode);

// The launcher of one kind of event message (hotkeys, hotstrings, menu commands, GUI
// events): it identifies the event, applies the limits and the priority test, and runs the
// thread; true when it launched one. Registered by the subsystem that owns the event.
using EventLauncher = bool (*)(const MSG& msg);
void SetEventLauncher(UINT message, EventLauncher launcher);

// The keyboard navigation of the script's own windows (Tab between controls, Enter for the
// default button, Escape): offered each keyboard message before it is dispatched; true when
// it handled the message. Registered by the GUI windows.
using DialogKeyFilter = bool (*)(MSG& msg);
void SetDialogKeyFilter(DialogKeyFilter filter);

// Pumps now running a timed wait, one inside another.
int PumpNesting();

