#pragma once
// The one waiting loop of the commands that wait for something (the WinWait family,
// StatusBarWait, RunWait, ClipWait, KeyWait): test, and between tests let the message pump
// run other threads for one tick. Whatever the test reads must not live in the argument
// slots, which a thread launched during the wait reuses: copy it first.
#include <cstdint>
#include <functional>

struct ScriptLine;

// Waits until `holds` returns true (true) or `timeoutMs` has passed (false); a negative
// time-out waits for ever. `line` is the waiting line: it shows again in ListLines after a
// thread that interrupted the wait ran lines of its own.
bool WaitForCondition(const std::function<bool()>& holds, int64_t timeoutMs, ScriptLine* line);

// The rest after a window command (`WinDelay`) or a control command (`ControlDelay`):
// a pump of that many milliseconds when it is not negative.
void RestWinDelay();
void RestControlDelay();
