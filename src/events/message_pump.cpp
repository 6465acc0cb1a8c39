// The pump as far as the program needs it before hotkeys, timers and GUI events exist:
// it dispatches whatever is waiting, sleeps in the system's message wait for the requested
// time, keeps the executor's rest and peek times, and turns a quit message into an exit.
// No script thread is launched from here yet.
#include "events/message_pump.h"

#include <windows.h>

#include "core/exit.h"
#include "core/script_context.h"
#include "exec/execute_lines.h"

namespace {

ClipboardCloser g_clipboardCloser = nullptr;
bool g_noBlock = false;  // a NoBlock pump is running: nested pumps only peek

// Short waits below this are served by peeking, not by the system's wait.
constexpr int ShortWaitMs = 6;
constexpr int TickMs = 10;
constexpr DWORD RestNoticeMs = 3;

// Takes one message, or returns false when none is waiting.
bool PeekOne(MSG& msg) { return PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0; }

void Dispatch(MSG& msg) {
    if (msg.message == WM_QUIT) {
        RequestExit(ExitReason::QuitMessage, false, 0);
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace

void SetClipboardCloser(ClipboardCloser closer) { g_clipboardCloser = closer; }

void CloseClipboardIfLeftOpen() {
    if (g_clipboardCloser) g_clipboardCloser();
}

bool MessagePump(int durationMs, PumpMode mode) {
    bool setNoBlock = false;
    if (mode == PumpMode::NoBlock) {
        if (!g_noBlock) {
            g_noBlock = true;
            setNoBlock = true;
        }
        mode = PumpMode::Wait;
    }
    CloseClipboardIfLeftOpen();

    bool shortWait;
    if (durationMs == PumpTick) {
        durationMs = TickMs;
        shortWait = true;
    } else {
        shortWait = durationMs < ShortWaitMs;
    }
    const DWORD start = GetTickCount();
    bool yielded = false;
    ExecutionPacing& pacing = Pacing();

    for (;;) {
        const DWORD loopStart = GetTickCount();
        MSG msg;
        if (PeekOne(msg)) {
            Dispatch(msg);
            continue;
        }
        const DWORD now = GetTickCount();
        if (now - loopStart >= RestNoticeMs) pacing.LastRestTime = now;
        if (mode == PumpMode::Idle) {
            WaitMessage();
            continue;
        }
        if (durationMs == 0 && !yielded) {
            Sleep(0);
            yielded = true;
            continue;
        }
        const DWORD elapsed = now - start;
        const bool timeUp = durationMs < 1 || shortWait || elapsed + ShortWaitMs > DWORD(durationMs);
        if (timeUp) {
            // Waiting a tick for the remainder of a short wait keeps Sleep 1..5 meaningful.
            if (shortWait && durationMs > 0 && elapsed < DWORD(durationMs)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(durationMs) - elapsed, QS_ALLINPUT);
                if (PeekOne(msg)) Dispatch(msg);
            }
            if (durationMs >= 0) {
                pacing.LinesSinceRest = 0;
                pacing.LastRestTime = GetTickCount();
            }
            if (setNoBlock) g_noBlock = false;
            pacing.LastPeekTime = GetTickCount();
            return false;
        }
        if (g_noBlock) {
            Sleep(5);
            continue;
        }
        DWORD remaining = DWORD(durationMs) - elapsed;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, remaining, QS_ALLINPUT);
        if (GetTickCount() - now >= RestNoticeMs) pacing.LastRestTime = GetTickCount();
    }
}
