/*
 * Runs a script function for a window message that a monitor watches, as a pseudo-thread of its
 * own. The message must first pass the interruption, thread-limit, instance and priority tests; a
 * refusal returns false and the message goes on to its usual handling. A record is then pushed
 * with BeginThread, filled with the window and message details, and popped with EndThread after
 * the call. The function's value, if it gave one, becomes the message result.
 */
#include "events/message_monitors.h"

#include "events/scheduler.h"
#include "core/thread_limits.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "expr/builtin_functions.h"
#include "expr/native_call.h"
#include "gui/main_window.h"
#include "names/functions.h"
#include "loader/script_line.h"

namespace {

// GUI windows are numbered by their own subsystem; until it exists no window is one.
int GuiNumberOfWindow(HWND) { return 0; }

}  // namespace

bool RunMessageMonitor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const MSG* msg,
                       LRESULT* result) {
    if (!AllowInterruption() || MenuVisibleState()) return false;
    MessageMonitor* monitor = FindMessageMonitor(message);
    if (!monitor || !monitor->Func) return false;
    ScriptFunc* func = monitor->Func;
    const ScriptLine* firstLine = func->FirstLine();
    if (ThreadCount() >= MaxThreadsSetting()) {
        // Only these two commands may exceed the limit, and by two threads at most: with a limit
        // of 10, they still start at counts 10 and 11 but not at 12.
        const bool emergency = firstLine && (firstLine->Command == CmdExitApp || firstLine->Command == CmdReload);
        if (!emergency || ThreadCount() >= MaxThreadsSetting() + 2) return false;
    }
    // Monitor threads start at priority 0, so a current thread above 0 keeps them out.
    if (monitor->InstanceCount >= monitor->MaxThreads || CurrentThread().Priority > 0) return false;

    ThreadLaunchFrame frame;
    if (!BeginThread(frame, 0, firstLine ? firstLine->Command : CommandId(CmdNoCommand))) return false;
    ThreadState& thread = CurrentThread();
    // A message may be addressed to a control, but the last-found window has to be its top-level
    // parent.
    HWND topLevel = window ? GetAncestor(window, GA_ROOT) : nullptr;
    thread.LastFoundWindow = topLevel;
    if (const int gui = GuiNumberOfWindow(topLevel)) {
        thread.EventGuiNumber = thread.DefaultGuiNumber = gui;
    }
    if (msg) {
        thread.GuiX = msg->pt.x;
        thread.GuiY = msg->pt.y;
        thread.EventInfo = int32_t(msg->time);
    }
    const int64_t args[4] = {int64_t(wParam), int64_t(lParam), int64_t(message),
                             int64_t(reinterpret_cast<uintptr_t>(window))};
    // Counted before the call, so the same message arriving while the function runs meets the
    // MaxThreads test above.
    ++monitor->InstanceCount;
    const NativeCallResult call = CallFunctionWithIntegers(func, args, 4);
    EndThread(frame);
    // The array may have moved or changed while the function ran.
    if (MessageMonitor* again = FindMessageMonitor(message); again && again->InstanceCount) --again->InstanceCount;
    // A function that returned nothing has still run, but the message is not handled and continues
    // on its way.
    if (!call.HasValue) return false;
    if (result) *result = LRESULT(call.Value);
    return true;
}
