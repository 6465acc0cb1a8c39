#include "windows/window_activation.h"

#include "events/message_pump.h"
#include "events/scheduler.h"
#include "input/event_markers.h"
#include "windows/activation_settings.h"
#include "windows/window_search.h"

namespace {

// The foreground changes asynchronously: the pump runs briefly (without starting other
// threads, which could change the foreground themselves) before the result is read.
bool TryForeground(HWND target, HWND previous) {
    SetForegroundWindow(target);
    bool& allow = AllowInterruption();
    const bool saved = allow;
    allow = false;
    MessagePump(10, PumpMode::Wait);
    allow = saved;
    HWND now = GetForegroundWindow();
    if (now == target) return true;
    // A dialog of the target that came to the front with it counts as the target.
    return now && now != previous && GetWindow(now, GW_OWNER) == target;
}

void PressAlt() {
    keybd_event(VK_MENU, BYTE(MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC)), 0, InternalEventMarker);
    keybd_event(VK_MENU, BYTE(MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC)), KEYEVENTF_KEYUP, InternalEventMarker);
}

DWORD ThreadOf(HWND window) { return GetWindowThreadProcessId(window, nullptr); }

}  // namespace

HWND ActivateWindow(HWND target) {
    if (!target) return nullptr;
    const DWORD self = GetCurrentThreadId();
    const DWORD targetThread = ThreadOf(target);
    if (targetThread != self && WindowNotResponding(target)) return nullptr;

    HWND previous = GetForegroundWindow();
    if (!previous) previous = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (previous == target) return target;
    if (IsIconic(target)) ShowWindow(target, SW_RESTORE);

    if (!WinActivateForceSetting() && TryForeground(target, previous)) return GetForegroundWindow();

    // The system lets the thread that owns the foreground hand it on: joining the input
    // queues makes this program's request look like one from that thread.
    bool attachedSelf = false, attachedFore = false;
    DWORD foreThread = 0;
    if (previous) {
        foreThread = ThreadOf(previous);
        if (foreThread && foreThread != self && !WindowNotResponding(previous))
            attachedSelf = AttachThreadInput(self, foreThread, TRUE) != FALSE;
        if (foreThread && targetThread && foreThread != targetThread)
            attachedFore = AttachThreadInput(foreThread, targetThread, TRUE) != FALSE;
    }
    bool done = false;
    for (int attempt = 0; attempt < 5 && !done; ++attempt) done = TryForeground(target, previous);
    if (!done) {
        // A key event releases the foreground lock on systems that keep it after input.
        PressAlt();
        PressAlt();
        done = TryForeground(target, previous);
    }
    if (attachedSelf) AttachThreadInput(self, foreThread, FALSE);
    if (attachedFore) AttachThreadInput(foreThread, targetThread, FALSE);
    if (!done) return nullptr;
    BringWindowToTop(target);
    return GetForegroundWindow();
}

bool AttachForInput(HWND window) {
    const DWORD thread = ThreadOf(window);
    if (!thread || thread == GetCurrentThreadId() || WindowNotResponding(window)) return false;
    return AttachThreadInput(GetCurrentThreadId(), thread, TRUE) != FALSE;
}

void DetachInput(HWND window) { AttachThreadInput(GetCurrentThreadId(), ThreadOf(window), FALSE); }
