/*
 * Polls a condition between ticks of the message pump until it holds or the time is up, and pumps
 * for the current thread's window or control delay; the condition is tested first, so even a
 * time-out of zero tests it once.
 */
#include "events/wait_condition.h"

#include <windows.h>

#include "events/message_pump.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"

bool WaitForCondition(const std::function<bool()>& holds, int64_t timeoutMs, ScriptLine* line) {
    // Elapsed time is an unsigned 32-bit difference from this tick, which stays right when
    // GetTickCount wraps to zero.
    const DWORD start = GetTickCount();
    for (;;) {
        if (holds()) return true;
        // Less than one pump tick left counts as elapsed, so the wait never overshoots by one.
        if (timeoutMs >= 0 && int64_t(DWORD(GetTickCount() - start)) + 6 > timeoutMs) return false;
        MessagePump(PumpTick, PumpMode::Wait);
        if (line && CurrentThread().ListLinesOn) RecordLineAgain(line, start);
    }
}

void RestWinDelay() {
    const int32_t delay = CurrentThread().WinDelay;
    if (delay >= 0) MessagePump(delay, PumpMode::Wait);
}

void RestControlDelay() {
    const int32_t delay = CurrentThread().ControlDelay;
    if (delay >= 0) MessagePump(delay, PumpMode::Wait);
}
