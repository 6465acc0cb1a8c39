/*
 * Carries out mouse moves, clicks and drags, sending each event at once or, in Input mode,
 * collecting them for a single SendInput call. PerformMouseAction settles the mode and creates the
 * MouseRun that the move, click and drag routines pass along, and every event goes out through
 * Emit. PerformClickOptions turns option text into a request for it; Send reaches that path
 * through the handler that InstallMouseActions registers. The pending caption click is the only
 * state that outlives a call, since a press and its release arrive as separate requests.
 */
#include "input/mouse_actions.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "events/message_pump.h"
#include "events/thread_state.h"
#include "input/event_markers.h"
#include "input/key_names.h"
#include "input/send_engine.h"
#include "windows/window_activation.h"

namespace {

constexpr uint8_t CoordModeMouseBit = 2;

// One action's delivery: the mode after fall-backs, the Input batch and its idea of where
// the pointer is once the batch has run.
struct MouseRun {
    SendMode Mode = SendMode::Event;
    std::vector<INPUT> Batch;
    // Counts events in every mode, not just batched ones; the caption rule reads it.
    int Emitted = 0;
    bool PositionKnown = false;
    // In screen pixels, not in the absolute units that are sent.
    POINT Position{};
};

// A click's down-only half on a caption button of this program's own window is held back
// (the system would start a modal loop there) until the up-only half, which sends both.
LRESULT g_pendingCaptionHit = 0;
// Non-zero while a press is held back, so it also serves as the flag for that.
uint8_t g_pendingCaptionButton = 0;

void Emit(MouseRun& run, DWORD flags, int32_t x, int32_t y, DWORD data) {
    ++run.Emitted;
    if (run.Mode == SendMode::Input) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = x;
        input.mi.dy = y;
        input.mi.mouseData = data;
        input.mi.dwFlags = flags;
        input.mi.dwExtraInfo = ScriptEventMarker;
        run.Batch.push_back(input);
        return;
    }
    mouse_event(flags, DWORD(x), DWORD(y), data, ScriptEventMarker);
}

void MouseDelayPause(const MouseRun& run) {
    // Batched events have not been sent yet, so a pause between them would have no effect.
    if (run.Mode == SendMode::Input) return;
    const ThreadState& thread = CurrentThread();
    const int32_t delay = run.Mode == SendMode::Play ? thread.MouseDelayPlay : thread.MouseDelay;
    if (delay < 0 || (run.Mode == SendMode::Play && delay == 0)) return;
    // Short delays sleep without handling messages; longer ones keep the message pump running. In
    // Event mode a delay of 0 still gives up the time slice through Sleep(0), and a negative one
    // skips the pause.
    if (delay <= 10) Sleep(DWORD(delay));
    else MessagePump(delay, PumpMode::Wait);
}

// The + 1 makes up for the truncated division, so that the value maps back to the same pixel. On a
// screen 1920 wide, x = 100 gives 3413 + 1 = 3414, which maps back to 100.02, while 3413 would
// give 99.99 and land on pixel 99. The product is 64-bit because x = 32768 would already overflow
// 32 bits.
int32_t ToAbsoluteX(int32_t x) { return int32_t(int64_t(x) * 65536 / GetSystemMetrics(SM_CXSCREEN) + 1); }
int32_t ToAbsoluteY(int32_t y) { return int32_t(int64_t(y) * 65536 / GetSystemMetrics(SM_CYSCREEN) + 1); }

// The top-left corner coordinates are relative to: the foreground window's, unless the
// thread's CoordMode for the mouse is the screen.
POINT RelativeOrigin() {
    POINT origin{0, 0};
    if (CurrentThread().CoordModeBits & CoordModeMouseBit) return origin;
    HWND foreground = GetForegroundWindow();
    RECT rect;
    // A minimized window has no useful corner, so it falls back to the screen origin, as does a
    // failed query.
    if (foreground && !IsIconic(foreground) && GetWindowRect(foreground, &rect)) origin = {rect.left, rect.top};
    return origin;
}

// Moves to x, y (turned into the absolute form in place) and adds the move flags to `flags`.
void MoveMouse(MouseRun& run, DWORD& flags, int32_t& x, int32_t& y, int32_t speed, bool relative) {
    // With a coordinate missing, nothing is sent and flags stays unchanged, so the caller's button
    // event carries no position.
    if (x == CoordNotGiven || y == CoordNotGiven) return;
    flags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    if (relative) {
        POINT from;
        if (run.Mode == SendMode::Input) {
            // The batch has not run, so GetCursorPos still reports the place before it. The real
            // position is read once, and later relative moves build on the tracked one.
            if (!run.PositionKnown) {
                GetCursorPos(&run.Position);
                run.PositionKnown = true;
            }
            from = run.Position;
        } else {
            GetCursorPos(&from);
        }
        x = int32_t(int64_t(x) + from.x);
        y = int32_t(int64_t(y) + from.y);
    } else {
        const POINT origin = RelativeOrigin();
        x = int32_t(int64_t(x) + origin.x);
        y = int32_t(int64_t(y) + origin.y);
    }
    if (run.Mode == SendMode::Input) {
        // Must come before the conversion below, because the tracked position is in pixels.
        run.Position = {x, y};
        run.PositionKnown = true;
    }
    x = ToAbsoluteX(x);
    y = ToAbsoluteY(y);
    if (speed > 100) speed = 100;
    // Speed 0 jumps straight to the target, and Input mode does so at any speed.
    if (speed < 1 || run.Mode == SendMode::Input) {
        Emit(run, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y, 0);
        MouseDelayPause(run);
        return;
    }
    POINT now;
    GetCursorPos(&now);
    int32_t cx = ToAbsoluteX(now.x), cy = ToAbsoluteY(now.y);
    auto stepToward = [speed](int32_t current, int32_t target) {
        if (current == target) return current;
        int64_t step = (int64_t(target) - current) / speed;
        // The step shrinks with the remaining distance and would reach 0 once that is below speed,
        // so at least 32 units are taken. From 1 to 1001 at speed 50 the quotient is 20, so the
        // first step goes to 33.
        if (step > -32 && step < 32) step = target > current ? 32 : -32;
        const int64_t next = current + step;
        // A step past the target ends exactly on it, which the loop below relies on to finish.
        if ((step > 0 && next > target) || (step < 0 && next < target)) return target;
        return int32_t(next);
    };
    // Progress is measured on the computed position, not the real pointer, so the loop ends even
    // if the user moves the mouse meanwhile.
    while (cx != x || cy != y) {
        cx = stepToward(cx, x);
        cy = stepToward(cy, y);
        Emit(run, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, cx, cy, 0);
        MouseDelayPause(run);
    }
}

uint8_t PhysicalButton(uint8_t button, SendMode mode) {
    if (button != VkLogicalLButton && button != VkLogicalRButton) return button;
    // Journal playback sends what the user's hand would press: no swap applies there.
    const bool swapped = mode != SendMode::Play && GetSystemMetrics(SM_SWAPBUTTON);
    const bool primary = button == VkLogicalLButton;
    // The inequality works as an exclusive or: with swapped buttons the primary one gives true !=
    // true, hence VK_RBUTTON.
    return uint8_t(primary != swapped ? VK_LBUTTON : VK_RBUTTON);
}

struct ButtonFlags {
    DWORD Down = 0, Up = 0, Data = 0;
};

// Both X buttons share the same flags and are told apart by Data alone.
ButtonFlags FlagsOf(uint8_t vk) {
    switch (vk) {
        case VK_RBUTTON: return {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 0};
        case VK_MBUTTON: return {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, 0};
        case VK_XBUTTON1: return {MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1};
        case VK_XBUTTON2: return {MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON2};
        default: return {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0};
    }
}

// The caption rule: true when the click is to be sent no further (held back).
bool HoldsBackCaptionClick(const MouseRun& run, uint8_t vk, ClickKind& kind) {
    if (vk != VK_LBUTTON && vk != VK_RBUTTON) return false;
    if (!(kind == ClickKind::Down || (kind == ClickKind::Up && g_pendingCaptionButton))) return false;
    // In Input mode a move already in the batch has not happened yet, so the pointer is not where
    // the click will land and the hit test would look at the wrong place.
    if (run.Mode != SendMode::Event && run.Emitted) return false;
    POINT point;
    if (!GetCursorPos(&point)) return false;
    HWND under = WindowFromPoint(point);
    HWND top = under ? GetAncestor(under, GA_ROOT) : nullptr;
    // Only windows owned by the calling thread qualify, so the hit test below is a direct call
    // into this thread's own window procedure.
    if (!top || GetWindowThreadProcessId(top, nullptr) != GetCurrentThreadId()) return false;
    const LRESULT hit = SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
    const bool special = vk == VK_LBUTTON ? (hit == HTCLOSE || hit == HTMAXBUTTON || hit == HTMINBUTTON || hit == HTHELP)
                                          : (hit == HTCAPTION || hit == HTSYSMENU);
    if (!special) return false;
    if (kind == ClickKind::Down) {
        g_pendingCaptionHit = hit;
        g_pendingCaptionButton = vk;
        (void)ActivateWindow(top);
        return true;
    }
    // A release on the same caption part becomes a full click through the reference kind, making
    // up for the press that was never sent. Elsewhere only the release goes out.
    if (hit == g_pendingCaptionHit) kind = ClickKind::DownAndUp;
    return false;
}

void ClickMouse(MouseRun& run, const MouseRequest& r) {
    int32_t x = r.X, y = r.Y;
    // One coordinate without the other cancels the whole click, as does a count below 1.
    if ((x == CoordNotGiven) != (y == CoordNotGiven) || r.Count < 1) return;
    DWORD moveFlags = 0;
    if (x != CoordNotGiven) {
        MoveMouse(run, moveFlags, x, y, r.Speed, r.Relative);
    } else {
        x = y = 0;
    }
    if (IsWheelVk(r.Button)) {
        const bool vertical = r.Button == 0x9E || r.Button == 0x9F;
        const bool negative = r.Button == 0x9E || r.Button == 0x9C;
        // The count becomes wheel distance: 3 notches are 360, or -360 for the negative
        // directions, and the cast to DWORD keeps the sign bits.
        const int64_t amount = int64_t(r.Count) * WHEEL_DELTA;
        const int32_t data = int32_t(negative ? -amount : amount);
        Emit(run, moveFlags | (vertical ? MOUSEEVENTF_WHEEL : MOUSEEVENTF_HWHEEL), x, y, DWORD(data));
        return;
    }
    const uint8_t vk = PhysicalButton(r.Button, run.Mode);
    const ButtonFlags flags = FlagsOf(vk);
    ClickKind kind = r.Kind;
    // Returns before the reset at the end, so the held press survives until its release arrives.
    if (HoldsBackCaptionClick(run, vk, kind)) return;
    for (int32_t i = 0; i < r.Count; ++i) {
        if (kind != ClickKind::Up) {
            // After a move, moveFlags repeats the target position in the button event itself, so
            // the click lands there even if the pointer has shifted since.
            Emit(run, moveFlags | flags.Down, x, y, flags.Data);
            if (!g_pendingCaptionButton) MouseDelayPause(run);
        }
        if (kind != ClickKind::Down) {
            Emit(run, moveFlags | flags.Up, x, y, flags.Data);
            MouseDelayPause(run);
        }
    }
    // Any button click that gets this far ends the pending state, whether or not it matched the
    // held press.
    g_pendingCaptionButton = 0;
}

void DragMouse(MouseRun& run, const MouseRequest& r) {
    int32_t x1 = r.X, y1 = r.Y, x2 = r.X2, y2 = r.Y2;
    if ((x1 == CoordNotGiven) != (y1 == CoordNotGiven) || (x2 == CoordNotGiven) != (y2 == CoordNotGiven)) return;
    const ButtonFlags flags = FlagsOf(PhysicalButton(r.Button, run.Mode));
    DWORD firstFlags = 0;
    if (x1 != CoordNotGiven) {
        MoveMouse(run, firstFlags, x1, y1, r.Speed, r.Relative);
    } else {
        x1 = y1 = 0;
    }
    Emit(run, firstFlags | flags.Down, x1, y1, flags.Data);
    MouseDelayPause(run);
    DWORD secondFlags = 0;
    MoveMouse(run, secondFlags, x2, y2, r.Speed, r.Relative);
    // Without an end point MoveMouse did nothing and secondFlags is 0, so the button is released
    // wherever the pointer is. The marker values are replaced so that they are not sent as
    // coordinates.
    if (x2 == CoordNotGiven) x2 = y2 = 0;
    MouseDelayPause(run);
    Emit(run, secondFlags | flags.Up, x2, y2, flags.Data);
    MouseDelayPause(run);
}

SendMode EffectiveMode(SendMode mode) {
    if (mode != SendMode::Input && mode != SendMode::InputThenPlay) return mode;
    // Another instance's mouse hook rules out Input mode; the request then falls back to Play if
    // it allowed that, else to Event.
    if (!OtherInstanceHasMouseHook()) return SendMode::Input;
    return mode == SendMode::InputThenPlay ? SendMode::Play : SendMode::Event;
}

void ClickFromSend(const wchar_t* args, SendMode mode) { PerformClickOptions(args, mode); }

}  // namespace

void PerformMouseAction(const MouseRequest& request, SendMode mode) {
    MouseRun run;
    run.Mode = EffectiveMode(mode);
    if (run.Mode == SendMode::Input) run.Batch.reserve(10);
    const BlockInputMode blocking = CurrentBlockInputMode();
    // Blocking is limited to Event mode, where events go out one by one with pauses that the
    // user's own input could slip into.
    const bool block = run.Mode == SendMode::Event &&
                       (blocking == BlockInputMode::Mouse || blocking == BlockInputMode::SendAndMouse);
    if (block) SetBlockInput(true);
    switch (request.Action) {
        case MouseAction::Move: {
            DWORD flags = 0;
            int32_t x = request.X, y = request.Y;
            MoveMouse(run, flags, x, y, request.Speed, request.Relative);
            break;
        }
        case MouseAction::Click: ClickMouse(run, request); break;
        case MouseAction::Drag: DragMouse(run, request); break;
    }
    // One call inserts the whole batch in sequence, with no other input mixed in.
    if (run.Mode == SendMode::Input && !run.Batch.empty())
        SendInput(UINT(run.Batch.size()), run.Batch.data(), sizeof(INPUT));
    if (block) SetBlockInput(false);
}

void PerformClickOptions(const wchar_t* options, SendMode mode) {
    const ClickOptions o = ParseClickOptions(options, options ? std::wcslen(options) : 0);
    MouseRequest r;
    // A count below 1 asks for the move alone; ClickMouse would reject such a count before moving.
    r.Action = o.Count < 1 ? MouseAction::Move : MouseAction::Click;
    r.Button = o.Button;
    r.X = o.X;
    r.Y = o.Y;
    r.Count = o.Count;
    r.Kind = o.Kind;
    r.Relative = o.Relative;
    r.Speed = CurrentThread().DefaultMouseSpeed;
    PerformMouseAction(r, mode);
}

void InstallMouseActions() { SetSendClickHandler(ClickFromSend); }
