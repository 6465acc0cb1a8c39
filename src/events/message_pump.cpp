// The message pump. Every wait of the program runs here: it takes the thread's messages,
// lets OnMessage monitors and dialogs see them, launches the script threads that events
// start (timers on the pump timer's tick, and the events of the subsystems that register a
// launcher), and returns when the asked time is up. Blocking happens only in the system's
// message wait, which the 10 ms pump timer breaks while something needs polling.
#include "events/message_pump.h"

#include <windows.h>

#include "values/clipboard_access.h"
#include "core/exit.h"
#include "core/script_context.h"
#include "events/message_monitors.h"
#include "events/scheduler.h"
#include "events/script_timers.h"
#include "values/error_level.h"
#include "exec/execute_lines.h"
#include "expr/builtin_functions.h"
#include "gui/main_window.h"
#include "names/labels.h"

namespace {

bool g_noBlock = false;  // a NoBlock pump is running: nested pumps only peek
int g_pumpNesting = 0;
bool g_clipboardThreadRunning = false;
DialogKeyFilter g_dialogKeyFilter = nullptr;

struct LauncherEntry {
    UINT Message;
    EventLauncher Launcher;
};
LauncherEntry g_launchers[8];
int g_launcherCount = 0;

// Short waits below this are served by peeking, not by the system's wait.
constexpr int ShortWaitMs = 6;
constexpr int TickMs = 10;
constexpr DWORD RestNoticeMs = 3;
// While the current thread may not be interrupted, hotkeys (0x312) and the program's own
// event messages (0x400 on) stay queued.
constexpr UINT UninterruptibleFilterMax = 0x311;

EventLauncher FindLauncher(UINT message) {
    for (int i = 0; i < g_launcherCount; ++i)
        if (g_launchers[i].Message == message) return g_launchers[i].Launcher;
    return nullptr;
}

bool CurrentlyInterruptible() {
    if (!AllowInterruption() || MenuVisibleState()) return false;
    return IsThreadInterruptible();
}

bool IsEventMessage(const MSG& msg) {
    switch (msg.message) {
        case WM_HOTKEY:
        case MsgHotkeyFired:
        case MsgHotstringEvent:
        case MsgMenuCommand:
        case MsgGuiEvent:
            return true;
        case MsgClipboardChange:
            return !msg.hwnd || msg.hwnd == MainWindow();
        default:
            return false;
    }
}

// A dialog of this thread in the foreground (a MsgBox and the like) gets its keys.
bool OfferToForegroundDialog(MSG& msg) {
    HWND foreground = GetForegroundWindow();
    if (!foreground || GetWindowThreadProcessId(foreground, nullptr) != GetCurrentThreadId()) return false;
    wchar_t className[16];
    if (!GetClassNameW(foreground, className, 16) || wcscmp(className, L"#32770") != 0) return false;
    ThreadState& thread = CurrentThread();
    const uint8_t savedDispatching = thread.DispatchingMessage;
    thread.DispatchingMessage = 1;
    const bool handled = IsDialogMessageW(foreground, &msg) != 0;
    CurrentThread().DispatchingMessage = savedDispatching;
    return handled;
}

bool OfferToDialogKeyFilter(MSG& msg) {
    if (!g_dialogKeyFilter || msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    ThreadState& thread = CurrentThread();
    const uint8_t savedDispatching = thread.DispatchingMessage;
    const uint32_t savedMsg = thread.DispatchedMsg;
    thread.DispatchingMessage = 1;
    thread.DispatchedMsg = msg.message;
    const bool handled = g_dialogKeyFilter(msg);
    ThreadState& after = CurrentThread();
    after.DispatchingMessage = savedDispatching;
    after.DispatchedMsg = savedMsg;
    return handled;
}

void DispatchNormally(MSG& msg) {
    ReleaseClipboardRead();
    HWND main = MainWindow();
    if (main && MainAccelerators() && TranslateAcceleratorW(main, MainAccelerators(), &msg)) return;
    ThreadState& thread = CurrentThread();
    const uint8_t savedDispatching = thread.DispatchingMessage;
    const uint32_t savedMsg = thread.DispatchedMsg;
    thread.DispatchingMessage = 1;
    thread.DispatchedMsg = msg.message;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ThreadState& after = CurrentThread();
    after.DispatchingMessage = savedDispatching;
    after.DispatchedMsg = savedMsg;
}

// The clipboard changed and the script watches it: OnClipboardChange runs as a thread.
bool LaunchClipboardThread(const MSG&) {
    ScriptLabel* label = ClipboardWatchLabel();
    if (!label || g_clipboardThreadRunning || !label->Line) return false;
    if (!ThreadLimitAllows(label->Line) || 0 < CurrentThread().Priority) return false;
    int32_t kind = 2;
    if (CountClipboardFormats() == 0) kind = 0;
    else if (IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_HDROP)) kind = 1;
    g_clipboardThreadRunning = true;
    struct Context { int32_t Kind; } context{kind};
    (void)RunEventThread(label, 0, [](ThreadState& thread, void* data) {
        const int32_t value = static_cast<Context*>(data)->Kind;
        thread.EventInfo = value;
        SetErrorLevelNumber(value);
    }, &context);
    g_clipboardThreadRunning = false;
    return true;
}

// One event message: true when it launched a thread.
bool LaunchForMessage(const MSG& msg) {
    if (msg.message == MsgClipboardChange) return LaunchClipboardThread(msg);
    EventLauncher launcher = FindLauncher(msg.message);
    return launcher && launcher(msg);
}

}  // namespace


void SetDialogKeyFilter(DialogKeyFilter filter) { g_dialogKeyFilter = filter; }

void SetEventLauncher(UINT message, EventLauncher launcher) {
    for (int i = 0; i < g_launcherCount; ++i) {
        if (g_launchers[i].Message == message) {
            g_launchers[i].Launcher = launcher;
            return;
        }
    }
    if (g_launcherCount < int(sizeof g_launchers / sizeof g_launchers[0])) g_launchers[g_launcherCount++] = {message, launcher};
}

int PumpNesting() { return g_pumpNesting; }

bool MessagePump(int durationMs, PumpMode mode) {
    bool setNoBlock = false;
    if (mode == PumpMode::NoBlock) {
        if (!g_noBlock) {
            g_noBlock = true;
            setNoBlock = true;
        }
        mode = PumpMode::Wait;
    }

    bool shortWait;
    DWORD start = 0;
    if (durationMs == PumpTick) {
        durationMs = TickMs;
        shortWait = true;
    } else {
        shortWait = durationMs < ShortWaitMs;
        if (!shortWait) start = GetTickCount();
    }
    ExecutionPacing& pacing = Pacing();
    bool launched = false;

    PollJoysticks();
    if (CurrentThread().TimersEnabled && CheckTimers()) launched = true;

    bool nested = false;
    if (durationMs > 0 && mode == PumpMode::Wait) {
        ++g_pumpNesting;
        nested = true;
        StartPumpTimer();
    }

    bool yielded = false;
    bool peekOnly = false;  // a thread finished after the time was up: return once the queue is empty
    const auto timeIsUp = [&](DWORD now) {
        return shortWait || int64_t(now - start) + ShortWaitMs > int64_t(durationMs);
    };
    // Every return after a wait that was not negative counts as a rest, whichever path ends
    // the wait: a batch of lines that rested must not rest again on its next line.
    const auto finish = [&]() {
        if (durationMs >= 0) {
            pacing.LinesSinceRest = 0;
            pacing.LastRestTime = GetTickCount();
        }
        if (setNoBlock) g_noBlock = false;
        pacing.LastPeekTime = GetTickCount();
        if (nested && --g_pumpNesting == 0 && durationMs > 0 && !PumpTimerStillNeeded()) StopPumpTimer();
        return launched;
    };

    for (;;) {
        const DWORD loopStart = GetTickCount();
        MSG msg;
        const bool interruptible = CurrentlyInterruptible();
        const UINT filterMax = interruptible ? 0 : UninterruptibleFilterMax;
        if (durationMs < 1 || peekOnly || g_noBlock) {
            const UINT flags = PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE;
            if (!PeekMessageW(&msg, nullptr, 0, filterMax, flags)) {
                const DWORD now = GetTickCount();
                if (now - loopStart >= RestNoticeMs) pacing.LastRestTime = now;
                if (durationMs == 0 && !yielded) {
                    Sleep(0);
                    yielded = true;
                    continue;
                }
                if (mode == PumpMode::Idle) {
                    // Only a peeking idle loop gets here (NoBlock outside): rest a moment.
                    Sleep(5);
                    continue;
                }
                if (shortWait || durationMs < 1 || int64_t(now - start) + ShortWaitMs > int64_t(durationMs))
                    return finish();
                Sleep(5);
                continue;
            }
        } else {
            const BOOL got = GetMessageW(&msg, nullptr, 0, filterMax);
            if (GetTickCount() - loopStart >= RestNoticeMs) pacing.LastRestTime = GetTickCount();
            if (got == -1) {  // cannot happen with these arguments; rest rather than spin
                Sleep(TickMs);
                continue;
            }
        }

        if (msg.message == WM_QUIT) {
            RequestExit(ExitReason::QuitMessage, false, 0);
            continue;
        }

        if (MessageMonitorCount()) {
            LRESULT ignored = 0;
            if (RunMessageMonitor(msg.hwnd, msg.message, msg.wParam, msg.lParam, &msg, &ignored)) continue;
        }

        if (OfferToDialogKeyFilter(msg)) continue;

        if (IsEventMessage(msg)) {
            if (LaunchForMessage(msg)) {
                launched = true;
                if (mode != PumpMode::Idle && durationMs > 0 && timeIsUp(GetTickCount())) peekOnly = true;
            }
            continue;
        }

        if (IsPumpTimerMessage(msg)) {
            PollJoysticks();
            if (CurrentThread().TimersEnabled && CheckTimers()) launched = true;
            if (mode != PumpMode::Idle && durationMs > 0 && timeIsUp(GetTickCount())) return finish();
            continue;
        }

        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && msg.hwnd && msg.hwnd == MainEditControl()) {
            ShowWindow(MainWindow(), SW_HIDE);
            continue;
        }

        if (OfferToForegroundDialog(msg)) continue;
        DispatchNormally(msg);
    }
}
