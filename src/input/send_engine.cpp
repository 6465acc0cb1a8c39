#include "input/send_engine.h"

#include <vector>

#include "events/message_pump.h"
#include "events/thread_state.h"
#include "hotkeys/hotkey_firing.h"
#include "input/event_markers.h"
#include "input/hook.h"
#include "input/hook_settings.h"
#include "input/hook_state.h"
#include "input/key_history.h"
#include "input/key_names.h"
#include "values/event_names.h"

namespace {

SendMemory g_memory;
SendClickHandler g_clickHandler = nullptr;
BlockInputMode g_blockInputMode = BlockInputMode::Default;
bool g_blockInputBySend = false;

using BlockInputFn = BOOL(WINAPI*)(BOOL);

BlockInputFn BlockInputFunction() {
    static BlockInputFn fn = [] {
        HMODULE user32 = GetModuleHandleW(L"user32");
        return user32 ? reinterpret_cast<BlockInputFn>(reinterpret_cast<void*>(GetProcAddress(user32, "BlockInput")))
                      : nullptr;
    }();
    return fn;
}

bool MutexExists(const wchar_t* name) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (!mutex) return false;
    CloseHandle(mutex);
    return true;
}

int16_t LayoutCharToKey(wchar_t ch, HKL layout) { return CharVkForLayout(ch, layout, nullptr); }

// Waits `ms` while the program's messages run (other threads may run meanwhile).
void RestWithMessages(int ms) {
    if (ms < 0) return;
    MessagePump(ms, PumpMode::Wait);
}

bool ForegroundIsOurs() {
    HWND foreground = GetForegroundWindow();
    return foreground && GetWindowThreadProcessId(foreground, nullptr) == GetCurrentThreadId();
}

KEYBDINPUT KeyInput(uint8_t vk, uint16_t sc, bool up, uintptr_t marker) {
    KEYBDINPUT key{};
    key.wVk = vk;
    key.wScan = uint8_t(sc & 0xFF);
    key.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | ((sc & 0x100) ? KEYEVENTF_EXTENDEDKEY : 0);
    key.dwExtraInfo = marker;
    return key;
}

void AppendUnicode(std::vector<INPUT>& records, wchar_t ch, uintptr_t marker) {
    for (int up = 0; up < 2; ++up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = ch;
        input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
        input.ki.dwExtraInfo = marker;
        records.push_back(input);
    }
}

void SendRecords(std::vector<INPUT>& records) {
    if (records.empty()) return;
    SendInput(UINT(records.size()), records.data(), sizeof(INPUT));
    records.clear();
}

void TypeAltNumpadDigits(const std::wstring& digits, uintptr_t marker, std::vector<INPUT>* batch) {
    for (wchar_t d : digits) {
        const uint8_t vk = uint8_t(VK_NUMPAD0 + (d - L'0'));
        const uint16_t sc = ScanCodeOfVk(vk);
        for (int up = 0; up < 2; ++up) {
            if (batch) {
                INPUT input{};
                input.type = INPUT_KEYBOARD;
                input.ki = KeyInput(vk, sc, up != 0, marker);
                batch->push_back(input);
            } else {
                keybd_event(vk, BYTE(sc & 0xFF), up ? KEYEVENTF_KEYUP : 0, marker);
            }
        }
    }
}

// ---- Delivery: Event mode ----

void DeliverEvents(const SendPlan& plan, SendMode reportedMode) {
    const ThreadState& thread = CurrentThread();
    DWORD lastPeek = GetTickCount();
    for (const SendStep& step : plan.Steps) {
        if (DWORD(GetTickCount() - lastPeek) > DWORD(thread.PeekIntervalMs)) {
            MessagePump(PumpProcessWaiting, PumpMode::Wait);
            lastPeek = GetTickCount();
        }
        switch (step.What) {
            case SendStep::Kind::Key: {
                // An Alt sent while BlockInput is on would be swallowed by it.
                const bool alt = step.Vk == VK_LMENU || step.Vk == VK_RMENU || step.Vk == VK_MENU;
                const BlockInputFn block = BlockInputFunction();
                if (alt && g_blockInputBySend && block) block(FALSE);
                HookState& hook = Hook();
                const bool altGr = step.Vk == VK_RMENU && KeyboardHookActive();
                if (altGr) {
                    // The system's companion LControl of AltGr is the program's, not the user's.
                    if (step.Up) hook.AltGrUpExtraInfo = step.Marker;
                    else hook.AltGrDownExtraInfo = step.Marker;
                    hook.AltGrExtraInfo = step.Marker;
                }
                keybd_event(step.Vk, BYTE(step.Sc & 0xFF),
                            (step.Up ? KEYEVENTF_KEYUP : 0) | ((step.Sc & 0x100) ? KEYEVENTF_EXTENDEDKEY : 0), step.Marker);
                // Without a keyboard hook nobody else writes the key history.
                if (!KeyboardHookActive()) RecordOwnKeyEvent(step.Up, step.Vk, step.Sc);
                if (altGr) hook.AltGrExtraInfo = 0;
                if (alt && g_blockInputBySend && block) block(TRUE);
                break;
            }
            case SendStep::Kind::Unicode: {
                std::vector<INPUT> records;
                AppendUnicode(records, step.Char, step.Marker);
                SendRecords(records);
                break;
            }
            case SendStep::Kind::AltNumpad: TypeAltNumpadDigits(step.Text, step.Marker, nullptr); break;
            case SendStep::Kind::Click:
                if (g_clickHandler) g_clickHandler(step.Text.c_str(), reportedMode);
                break;
            case SendStep::Kind::Hold:
                if (thread.KeyHoldMs >= 0) RestWithMessages(thread.KeyHoldMs);
                break;
            case SendStep::Kind::Delay:
                if (thread.KeyDelay >= 0) RestWithMessages(thread.KeyDelay);
                break;
        }
    }
}

// ---- Delivery: Input mode ----

void DeliverBatch(const SendPlan& plan) {
    // Stack-sized first; vectors grow into the heap for long texts.
    std::vector<INPUT> records;
    records.reserve(500);
    for (const SendStep& step : plan.Steps) {
        switch (step.What) {
            case SendStep::Kind::Key: {
                INPUT input{};
                input.type = INPUT_KEYBOARD;
                input.ki = KeyInput(step.Vk, step.Sc, step.Up, step.Marker);
                records.push_back(input);
                if (!KeyboardHookActive()) RecordOwnKeyEvent(step.Up, step.Vk, step.Sc);
                break;
            }
            // Characters typed by code stay in their place in the batch.
            case SendStep::Kind::Unicode: AppendUnicode(records, step.Char, step.Marker); break;
            case SendStep::Kind::AltNumpad: TypeAltNumpadDigits(step.Text, step.Marker, &records); break;
            case SendStep::Kind::Click:
                // The click is the mouse commands' own delivery: what precedes it goes first.
                SendRecords(records);
                if (g_clickHandler) g_clickHandler(step.Text.c_str(), SendMode::Input);
                break;
            case SendStep::Kind::Hold:
            case SendStep::Kind::Delay: break;  // Input mode has no delays
        }
    }
    SendRecords(records);
}

// ---- Delivery: Play mode (journal playback) ----

struct JournalEntry {
    UINT Message;  // 0: a pause of Param milliseconds
    UINT Param;    // key: scan code (16 bits) then virtual key (8 bits)
};

struct Playback {
    std::vector<JournalEntry> Entries;
    size_t Next = 0;
    DWORD DueTick = 0;
    bool NewEntry = true;
    HHOOK Hook = nullptr;
    volatile bool Running = false;
    volatile bool Called = false;
};
Playback* volatile g_playback = nullptr;

LRESULT CALLBACK JournalPlaybackHook(int code, WPARAM wParam, LPARAM lParam) {
    Playback* p = g_playback;
    if (!p || code < 0) return CallNextHookEx(nullptr, code, wParam, lParam);
    p->Called = true;
    auto skipPauses = [&] {
        while (p->Next < p->Entries.size() && p->Entries[p->Next].Message == 0) ++p->Next;
    };
    if (code == HC_SKIP) {
        ++p->Next;
        p->NewEntry = true;
        size_t pauses = p->Next;
        skipPauses();
        (void)pauses;
        if (p->Next >= p->Entries.size()) {
            UnhookWindowsHookEx(p->Hook);
            p->Running = false;
        }
        return 0;
    }
    if (code == HC_GETNEXT) {
        if (p->NewEntry) {
            // The pauses directly before the entry set its due time.
            DWORD pause = 0;
            size_t i = p->Next;
            while (i > 0 && p->Entries[i - 1].Message == 0) pause += p->Entries[--i].Param;
            p->DueTick = GetTickCount() + pause;
            p->NewEntry = false;
        }
        skipPauses();
        if (p->Next >= p->Entries.size()) return 0;
        const JournalEntry& entry = p->Entries[p->Next];
        auto* message = reinterpret_cast<EVENTMSG*>(lParam);
        const UINT sc = entry.Param & 0xFFFF;
        const UINT vk = (entry.Param >> 16) & 0xFF;
        message->message = entry.Message;
        message->paramL = (sc << 8) | vk;
        message->paramH = (sc & 0xFF) | ((sc & 0x100) ? 0x8000 : 0);
        message->time = GetTickCount();
        message->hwnd = nullptr;
        const LONG wait = LONG(p->DueTick - GetTickCount());
        return wait > 0 ? wait : 0;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Neutral keys for playback, the message kind by the Alt state, AltGr as Control then Alt.
std::vector<JournalEntry> JournalOf(const SendPlan& plan, SidedMods start, bool altGrLayout) {
    const ThreadState& thread = CurrentThread();
    std::vector<JournalEntry> entries;
    entries.reserve(1500);
    SidedMods mods = start;
    auto keyEntry = [&](uint8_t vk, uint16_t sc, bool up) {
        if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
        else if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
        else if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
        const bool isAlt = vk == VK_MENU;
        UINT message;
        if ((mods & ModCtrlEither) || (!(mods & ModAltEither) && vk != VK_F10 && !isAlt) || ((mods & ModAltEither) && up))
            message = up ? WM_KEYUP : WM_KEYDOWN;
        else
            message = up ? WM_SYSKEYUP : WM_SYSKEYDOWN;
        entries.push_back({message, UINT(sc) | (UINT(vk) << 16)});
    };
    for (const SendStep& step : plan.Steps) {
        switch (step.What) {
            case SendStep::Kind::Key: {
                if (altGrLayout && step.Sc == 0x138) keyEntry(VK_CONTROL, 0x1D, step.Up);  // no companion in playback
                keyEntry(step.Vk, step.Sc, step.Up);
                const SidedMods bits = KeyModifierBits(step.Vk, step.Sc, nullptr);
                mods = step.Up ? SidedMods(mods & ~bits) : SidedMods(mods | bits);
                break;
            }
            case SendStep::Kind::Hold:
                if (thread.KeyHoldMsPlay > 0) entries.push_back({0, UINT(thread.KeyHoldMsPlay)});
                break;
            case SendStep::Kind::Delay:
                if (thread.KeyDelayPlay > 0) entries.push_back({0, UINT(thread.KeyDelayPlay)});
                break;
            default: break;  // characters by code and clicks are delivered apart (below)
        }
    }
    return entries;
}

// Plays the plan back; false when the system refuses the journal hook (nothing was sent).
bool DeliverPlayback(const SendPlan& plan, SidedMods start, bool altGrLayout) {
    Playback playback;
    playback.Entries = JournalOf(plan, start, altGrLayout);
    // A trailing pause is slept by the caller, not played.
    DWORD trailing = 0;
    while (!playback.Entries.empty() && playback.Entries.back().Message == 0) {
        trailing += playback.Entries.back().Param;
        playback.Entries.pop_back();
    }
    // Characters by code and clicks have no journal form: delivered before the playback.
    for (const SendStep& step : plan.Steps) {
        if (step.What == SendStep::Kind::Unicode) {
            std::vector<INPUT> records;
            AppendUnicode(records, step.Char, step.Marker);
            SendRecords(records);
        } else if (step.What == SendStep::Kind::Click && g_clickHandler) {
            g_clickHandler(step.Text.c_str(), SendMode::Play);
        }
    }
    if (playback.Entries.empty()) return true;
    g_playback = &playback;
    playback.Running = true;
    playback.Hook = SetWindowsHookExW(WH_JOURNALPLAYBACK, JournalPlaybackHook, GetModuleHandleW(nullptr), 0);
    if (!playback.Hook) {
        g_playback = nullptr;
        return false;
    }
    // A system that accepts the hook but never calls it (Wine has no journal playback)
    // must not hang the send: no call within half a second counts as a refusal.
    const DWORD started = GetTickCount();
    while (playback.Running) {
        MessagePump(PumpTick, PumpMode::Wait);
        if (!playback.Called && DWORD(GetTickCount() - started) > 500) {
            UnhookWindowsHookEx(playback.Hook);
            g_playback = nullptr;
            return false;
        }
    }
    g_playback = nullptr;
    if (trailing) RestWithMessages(int(trailing));
    return true;
}

// ---- Delivery: posted to one window ----

// Waits until the target has taken the message just posted and finished with it: a sent
// message is handled at the target's next look at its queue, before posted ones, so the
// second round trip returns only after the posted key was processed. Without this the
// keyboard state set for the next key could be read for this one, and a system that queues
// the characters TranslateMessage makes behind the keys already posted would reorder them.
// The time-out is generous: on a busy machine a live target can take a while to get to its
// queue, and giving up early is what loses a modifier or reorders keys; a hung one is
// skipped at once.
void SyncWithTarget(HWND target) {
    DWORD_PTR reply;
    for (int i = 0; i < 2; ++i)
        if (!SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &reply)) return;
}

void PostToWindow(const SendPlan& plan, HWND target) {
    const ThreadState& thread = CurrentThread();
    for (const SendStep& step : plan.Steps) {
        switch (step.What) {
            case SendStep::Kind::Key: {
                const SidedMods bits = KeyModifierBits(step.Vk, step.Sc, nullptr);
                if (bits) {
                    // The target reads modifiers from its (attached) keyboard state.
                    BYTE state[256];
                    if (GetKeyboardState(state)) {
                        state[step.Vk] = step.Up ? 0 : 0x80;
                        auto either = [&](uint8_t neutral, uint8_t left, uint8_t right) {
                            state[neutral] = ((state[left] | state[right]) & 0x80) ? 0x80 : 0;
                        };
                        either(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
                        either(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
                        either(VK_MENU, VK_LMENU, VK_RMENU);
                        SetKeyboardState(state);
                    }
                }
                const LPARAM lParam = LPARAM(step.Sc & 0xFF) << 16 | ((step.Sc & 0x100) ? (1 << 24) : 0);
                if (step.Up) PostMessageW(target, WM_KEYUP, step.Vk, lParam | LPARAM(0xC0000001u));
                else PostMessageW(target, WM_KEYDOWN, step.Vk, lParam | 1);
                SyncWithTarget(target);
                break;
            }
            case SendStep::Kind::Unicode:
                PostMessageW(target, WM_CHAR, step.Char, 1);
                SyncWithTarget(target);
                break;
            case SendStep::Kind::AltNumpad:
            case SendStep::Kind::Click: break;  // neither is sent to a window
            case SendStep::Kind::Hold:
                if (thread.KeyHoldMs >= 0) RestWithMessages(thread.KeyHoldMs);
                else if (KeyboardHookActive()) MessagePump(PumpProcessWaiting, PumpMode::Wait);
                break;
            case SendStep::Kind::Delay:
                if (thread.KeyDelay >= 0) RestWithMessages(thread.KeyDelay);
                break;
        }
    }
}

// ---- The Win+L guard ----

// Win+L locks the workstation whoever sends the L. A send that types an L just after a
// hotkey whose modifiers had a Win key (the user is likely still holding it) waits until
// the user has let go of Win.
constexpr DWORD WinHotkeyRecentMs = 50;

bool HotkeyWithWinJustLaunched() {
    const HotkeyEventNames& names = HotkeyNames();
    return names.HaveThis && (ThisHotkeyModifiers() & ModWinEither) && GetTickCount() - names.ThisTick < WinHotkeyRecentMs;
}

bool WinKeyHeld() {
    for (const uint8_t vk : {uint8_t(VK_LWIN), uint8_t(VK_RWIN)}) {
        // The hook knows what the user holds; the system's state keeps a hook that missed
        // a release from holding the send up.
        const bool down = (GetAsyncKeyState(vk) & 0x8000) != 0;
        if (down && (!KeyboardHookActive() || HookPhysicalKeyDown(vk))) return true;
    }
    return false;
}

void WaitForWinRelease() {
    while (WinKeyHeld()) MessagePump(PumpTick, PumpMode::Wait);
}

// Whether the text types an L: raw text anywhere; key-sequence text before its first brace
// (or anywhere when it has none).
bool TextTypesL(const wchar_t* text, size_t length, bool raw) {
    for (size_t i = 0; i < length; ++i) {
        if (!raw && text[i] == L'{') return false;
        if (text[i] == L'l' || text[i] == L'L') return true;
    }
    return false;
}

// Whether the plan presses L while no Win key is down (of the plan's own or the user's).
bool PlanTypesLWithoutWin(const SendPlan& plan, SidedMods start) {
    SidedMods win = SidedMods(start & ModWinEither);
    for (const SendStep& step : plan.Steps) {
        if (step.What != SendStep::Kind::Key) continue;
        if (step.Vk == VK_LWIN || step.Vk == VK_RWIN) {
            const SidedMods bit = step.Vk == VK_LWIN ? ModLWin : ModRWin;
            win = step.Up ? SidedMods(win & ~bit) : SidedMods(win | bit);
        } else if (step.Vk == 'L' && !step.Up && !win) {
            return true;
        }
    }
    return false;
}

void TapNow(uint8_t vk) {
    keybd_event(vk, BYTE(ScanCodeOfVk(vk)), 0, InternalEventMarker);
    keybd_event(vk, BYTE(ScanCodeOfVk(vk)), KEYEVENTF_KEYUP, InternalEventMarker);
}

bool ToggleIsOn(uint8_t vk) { return GetKeyState(vk) & 1; }

}  // namespace

void SetSendClickHandler(SendClickHandler handler) { g_clickHandler = handler; }

bool JournalPlaybackRunning() { return g_playback != nullptr; }

bool OtherInstanceHasKeyboardHook() { return !KeyboardHookActive() && MutexExists(L"ZRB Keybd"); }
bool OtherInstanceHasMouseHook() { return !MouseHookActive() && MutexExists(L"ZRB Mouse"); }

void SetBlockInput(bool on) {
    if (BlockInputFn block = BlockInputFunction()) block(on ? TRUE : FALSE);
}
void SetBlockInputMode(BlockInputMode mode) { g_blockInputMode = mode; }
BlockInputMode CurrentBlockInputMode() { return g_blockInputMode; }

bool ForceToggleState(uint8_t vk, bool on) {
    const bool wasOn = ToggleIsOn(vk);
    if (wasOn == on) return wasOn;
    if (vk == VK_NUMLOCK) keybd_event(vk, BYTE(ScanCodeOfVk(vk)), KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY, InternalEventMarker);
    TapNow(vk);
    if (ForegroundIsOurs()) MessagePump(PumpProcessWaiting, PumpMode::Wait);
    if (vk == VK_CAPITAL && !on && ToggleIsOn(vk)) {
        TapNow(VK_SHIFT);  // layouts where Shift turns CapsLock off
        if (ForegroundIsOurs()) MessagePump(PumpProcessWaiting, PumpMode::Wait);
    }
    return wasOn;
}

void SendKeySequence(const wchar_t* text, bool raw, SendMode mode, HWND target) {
    if (!text || !*text) return;
    const size_t length = wcslen(text);
    ThreadState& thread = CurrentThread();
    const int32_t savedDelay = thread.KeyDelay, savedHold = thread.KeyHoldMs;
    const bool blind = !raw && StartsBlind(text, length);

    if (target) mode = SendMode::Event;
    if (mode == SendMode::Input || mode == SendMode::InputThenPlay) {
        const bool hookElsewhere = OtherInstanceHasKeyboardHook() || (!raw && MentionsClick(text, length) && OtherInstanceHasMouseHook());
        if (!hookElsewhere) {
            mode = SendMode::Input;
        } else if (mode == SendMode::InputThenPlay) {
            mode = SendMode::Play;
        } else {
            // Another instance's hook would see the batch's keys one by one anyway.
            mode = SendMode::Event;
            const bool none = thread.KeyDelay < 0 && thread.KeyHoldMs < 0;
            thread.KeyDelay = none ? -1 : 0;
            thread.KeyHoldMs = none ? -1 : 0;
        }
    }

    if (!target && !blind && mode == SendMode::Event && HotkeyWithWinJustLaunched() && TextTypesL(text, length, raw))
        WaitForWinRelease();

    DWORD targetThread = 0;
    bool attached = false;
    if (target) {
        targetThread = GetWindowThreadProcessId(target, nullptr);
        DWORD_PTR reply;
        const bool hung = !SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100, &reply);
        if (targetThread && targetThread != GetCurrentThreadId() && !hung)
            attached = AttachThreadInput(GetCurrentThreadId(), targetThread, TRUE) != 0;
    }

    SendSituation s;
    s.Mode = mode;
    s.Raw = raw;
    s.HasTarget = target != nullptr;
    HWND layoutWindow = target ? target : GetForegroundWindow();
    s.Layout = GetKeyboardLayout(layoutWindow ? GetWindowThreadProcessId(layoutWindow, nullptr) : 0);
    s.AltGrLayout = AltGrLayoutStatus(0, s.Layout) == AltGrYes;
    s.CharToKey = LayoutCharToKey;
    s.MenuMaskKey = HookConfig().MenuMaskKey;
    s.Start = ReadModifierState(false);
    if (KeyboardHookActive()) {
        const SidedMods physical = HookPhysicalMods(), logical = HookLogicalMods();
        s.Held = physical;
        s.HeldNotLogical = SidedMods(physical & ~logical);
        s.HeldAndLogical = SidedMods(physical & logical);
        s.Restore = physical;
    } else {
        // Without the hook the physical state is unknown: what is down now is the user's
        // when it cannot be this program's (sends always give their own modifiers back).
        s.Held = SidedMods(s.Start & ~g_memory.ModsLeftDown);
        s.HeldAndLogical = s.Held;
        s.Restore = s.Held;
    }

    bool capsTurnedOff = false;
    if (thread.StoreCapslockMode && !blind && !target && ToggleIsOn(VK_CAPITAL)) {
        ForceToggleState(VK_CAPITAL, false);
        capsTurnedOff = !ToggleIsOn(VK_CAPITAL);
    }

    bool blockedHere = false;
    if ((g_blockInputMode == BlockInputMode::Send || g_blockInputMode == BlockInputMode::SendAndMouse) &&
        mode == SendMode::Event && !target && !g_blockInputBySend) {
        SetBlockInput(true);
        g_blockInputBySend = blockedHere = true;
    }

    const SendMemory memoryBefore = g_memory;
    const SendPlan plan = PlanKeySequence(text, length, s, g_memory);
    if (!target && !plan.Blind && mode != SendMode::Event && HotkeyWithWinJustLaunched() &&
        PlanTypesLWithoutWin(plan, s.Start))
        WaitForWinRelease();
    if (target) {
        PostToWindow(plan, target);
    } else if (mode == SendMode::Input) {
        DeliverBatch(plan);
    } else if (mode == SendMode::Play) {
        // Where the system refuses the journal hook, the keys still arrive, one by one.
        if (!DeliverPlayback(plan, s.Start, s.AltGrLayout)) {
            g_memory = memoryBefore;
            SendSituation eventSituation = s;
            eventSituation.Mode = SendMode::Event;
            DeliverEvents(PlanKeySequence(text, length, eventSituation, g_memory), SendMode::Event);
        }
    } else {
        DeliverEvents(plan, SendMode::Event);
    }

    if (KeyboardHookActive()) Hook().LogicalModsForHotkeys &= Hook().LogicalMods;
    if (capsTurnedOff && !ToggleIsOn(VK_CAPITAL)) {
        TapNow(VK_CAPITAL);
        if (ForegroundIsOurs()) MessagePump(PumpProcessWaiting, PumpMode::Wait);
    }
    if (attached) AttachThreadInput(GetCurrentThreadId(), targetThread, FALSE);
    if (blockedHere) {
        SetBlockInput(false);
        g_blockInputBySend = false;
    }
    if (mode == SendMode::Input && ForegroundIsOurs()) MessagePump(PumpProcessWaiting, PumpMode::Wait);
    thread.KeyDelay = savedDelay;
    thread.KeyHoldMs = savedHold;
}
