/*
 * Acts on a hotstring event in the main thread: it erases the abbreviation and types the
 * replacement, or runs the label as a new thread. InstallHotstrings registers LaunchHotstring with
 * the pump, and the message's wParam is an index into the Hotstrings() table. The launcher returns
 * true only when a thread was run.
 */
#include "hotkeys/hotstring_launch.h"

#include <windows.h>

#include "events/message_pump.h"
#include "events/scheduler.h"
#include "events/thread_state.h"
#include "gui/main_window.h"
#include "hotkeys/hotkey_firing.h"
#include "hotkeys/hotstrings.h"
#include "input/hook_control.h"
#include "input/send_engine.h"
#include "names/labels.h"
#include "values/event_names.h"

namespace {

void SendReplacement(const HotstringDef& h, CaseMode mode, wchar_t endChar) {
    const std::wstring text = HotstringReplacementText(h, mode, endChar);
    if (text.empty()) return;
    ThreadState& thread = CurrentThread();
    const int32_t delay = thread.KeyDelay, delayPlay = thread.KeyDelayPlay, hold = thread.KeyHoldMs,
                  holdPlay = thread.KeyHoldMsPlay;
    // The thread's own delays are swapped out for this send and put back below, so a return added
    // in between would leave them changed.
    thread.KeyDelay = h.KeyDelay;
    thread.KeyHoldMs = -1;
    thread.KeyDelayPlay = -1;
    thread.KeyHoldMsPlay = h.KeyDelay;
    // The ending character went through to the window: let it arrive before the replacement.
    if (!h.Backspace && !h.DropEndChar && h.SendMode != 0) Sleep(0);
    SendKeySequence(text.c_str(), h.SendRaw, SendMode(h.SendMode), nullptr);
    thread.KeyDelay = delay;
    thread.KeyDelayPlay = delayPlay;
    thread.KeyHoldMs = hold;
    thread.KeyHoldMsPlay = holdPlay;
}

bool LaunchHotstring(const MSG& msg) {
    auto& table = Hotstrings();
    if (msg.wParam >= table.size()) return false;
    HotstringDef& h = *table[msg.wParam];
    // The case mode sits in bits 16 to 23 and the ending character in the low byte: 0x0002002E is
    // FirstCap with ".".
    const CaseMode mode = CaseMode((msg.lParam >> 16) & 0xFF);
    const wchar_t endChar = wchar_t(msg.lParam & 0xFF);
    // Label hotstrings pass through here too, for their backspaces, and before the limits below:
    // the abbreviation is erased even when the thread is then refused.
    SendReplacement(h, mode, endChar);
    if (!h.Replacement.empty()) {
        NotifyReplacementSent();
        return false;
    }
    if (!h.Label) return false;
    if (!ThreadLimitAllows(h.Label->Line)) return false;
    if (h.Running >= h.MaxThreads && !IsEmergencyCommand(FirstCommandOf(h.Label))) return false;
    if (h.Priority < CurrentThread().Priority) return false;
    RecordHotkeyLaunch(h.Label->Name);
    ClearThisHotkeyModifiers();
    HotkeyEventNames& names = HotkeyNames();
    names.EndChar[0] = h.NeedsEndChar ? endChar : 0;
    names.EndChar[1] = 0;
    // Counted while the call lasts: with MaxThreads 1, a second event arriving meanwhile finds
    // Running at 1.
    ++h.Running;
    (void)RunEventThread(h.Label, h.Priority);
    --h.Running;
    return true;
}

}  // namespace

void InstallHotstrings() { SetEventLauncher(MsgHotstringEvent, LaunchHotstring); }
