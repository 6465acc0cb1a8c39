#pragma once
// Synthetic mouse input: moves (at a speed, or at once), clicks, drags and wheel turns,
// delivered in the Send engine's modes — one system event at a time (Event), one SendInput
// batch (Input), or Play, which the system's journal playback would take and which here
// goes out event by event with the Play delays. Every event carries ScriptEventMarker, so
// the program's own mouse hook ignores it. Main thread only.
#include <cstdint>

#include "input/click_options.h"
#include "input/send_plan.h"

enum class MouseAction : uint8_t { Move, Click, Drag };

struct MouseRequest {
    MouseAction Action = MouseAction::Click;
    uint8_t Button = 0x9A;
    int32_t X = CoordNotGiven, Y = CoordNotGiven;
    int32_t X2 = CoordNotGiven, Y2 = CoordNotGiven;  // the drag's end
    int32_t Speed = 2;
    int32_t Count = 1;
    ClickKind Kind = ClickKind::DownAndUp;
    bool Relative = false;
};

// `mode` is the mode asked for (the thread's SendMode, or a Send's); Input falls back to
// Event (InputThenPlay to Play) when another process's mouse hook would see the batch.
void PerformMouseAction(const MouseRequest& request, SendMode mode);

// Click's options (also Send's {Click ...}): a count below 1 only moves.
void PerformClickOptions(const wchar_t* options, SendMode mode);

// Makes Send's {Click} elements click (the Send engine's seam).
void InstallMouseActions();
