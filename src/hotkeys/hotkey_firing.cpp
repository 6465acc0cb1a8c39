/*
 * Turns a hotkey press into a run of its label. Presses arrive as window messages, including those
 * that the joystick poll posts, and LaunchHotkey picks the variant whose criteria hold, checks the
 * limits, starts a script thread and lets PerformVariant run the label. The same variant search
 * also answers, before a press is launched, whether a hotkey will fire and whether its key passes
 * through. InstallHotkeys has to run on the main thread, because #If expressions asked for on
 * another thread are sent to it as a message.
 */
#include "hotkeys/hotkey_firing.h"

#include <windows.h>
#include <mmsystem.h>

#include <cwchar>

#include "base/messages.h"
#include "core/exit.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "events/scheduler.h"
#include "commands/command_routines.h"
#include "events/thread_limits.h"
#include "events/thread_state.h"
#include "exec/execute_command.h"
#include "exec/execute_lines.h"
#include "exec/prepare_args.h"
#include "gui/main_window.h"
#include "hotkeys/criteria_windows.h"
#include "hotkeys/hotkey_apply.h"
#include "hotkeys/hotkey_defs.h"
#include "hotkeys/hotkey_settings.h"
#include "hotkeys/hotstring_launch.h"
#include "hotkeys/hotstrings.h"
#include "hotkeys/suspend.h"
#include "input/hook.h"
#include "input/hook_settings.h"
#include "input/key_history.h"
#include "input/key_names.h"
#include "loader/command_table.h"
#include "names/labels.h"
#include "loader/script_line.h"
#include "values/event_names.h"

namespace {

// The rate limit of #MaxHotkeysPerInterval.
DWORD g_intervalStart = 0;
uint32_t g_intervalCount = 0;
// True while the warning box is open. MessageBoxW pumps messages itself, so further hotkeys can
// arrive meanwhile, and PerformVariant drops them.
bool g_rateDialogShowing = false;
// Modifiers of the hotkey started last. A hotkey that interrupts another overwrites them, and they
// are not put back when it ends.
SidedMods g_thisHotkeyModifiers = 0;
DWORD g_mainThreadId = 0;
// Button state at the last successful read, one bit per button. Comparing with it makes a held
// button fire once.
DWORD g_joystickButtons[16];

// Looks just at the first line of the label. Such a hotkey may start even when its variant already
// runs its full number of threads.
bool IsEmergencyStart(const ScriptLabel* label) {
    return label && label->Line && IsEmergencyCommand(label->Line->Command);
}

void ClearAllPending() {
    for (int i = 0; i < HotkeyCount(); ++i)
        for (HotkeyVariant* v = HotkeyAt(i)->FirstVariant; v; v = v->Next) v->Pending = 0;
}

// False when the rate limit held the hotkey back.
bool PassesRateLimit() {
    const DWORD now = GetTickCount();
    if (!g_intervalStart) g_intervalStart = now;
    ++g_intervalCount;
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
    // gives 512 ms.
    const DWORD elapsed = now - g_intervalStart;
    const HotkeySettings& settings = HotkeyConfig();
    // With a maximum of 70 and an interval of 2000 ms, the 71st press within 2000 ms brings up the
    // warning. Widening both sides compares a signed setting by value with the unsigned counter.
    if (int64_t(g_intervalCount) > int64_t(settings.MaxHotkeysPerInterval) &&
        int64_t(elapsed) < int64_t(settings.HotkeyIntervalMs)) {
        // Buffered presses are dropped too, or they would run as soon as the box closes.
        ClearAllPending();
        wchar_t text[300];
        _snwprintf(text, 300, MessageText(Msg::HotkeyRateWarning), unsigned(g_intervalCount), unsigned(elapsed));
        // _snwprintf writes no terminator when the text fills the buffer.
        text[299] = L'\0';
        g_rateDialogShowing = true;
        const bool savedAllow = AllowInterruption();
        AllowInterruption() = false;
        const int answer = MessageBoxW(nullptr, text, Script().ScriptName ? Script().ScriptName : L"",
                                       MB_YESNO | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
        AllowInterruption() = savedAllow;
        g_rateDialogShowing = false;
        // Declining ends the program as a failure: a caller must not read it as a normal end.
        if (answer == IDNO) RequestExit(ExitReason::InternalFailure, false, 2);
        // Counting restarts when the box is answered, so the time it stood open does not count.
        // The press that triggered it is lost, whatever the answer.
        g_intervalCount = 0;
        g_intervalStart = GetTickCount();
        return false;
    }
    if (int64_t(elapsed) > int64_t(settings.HotkeyIntervalMs)) {
        g_intervalCount = 0;
        g_intervalStart = now;
    }
    return true;
}

void PerformVariant(HotkeyDef& hotkey, HotkeyVariant& variant) {
    if (g_rateDialogShowing) return;
    if (!PassesRateLimit()) return;
    g_thisHotkeyModifiers = hotkey.MergedSidedModifiers;
    // LaunchHotkey compares this count with MaxThreads when the same hotkey is pressed again
    // during the run, so it must be raised before the label starts and lowered on success and
    // failure alike.
    ++variant.Running;
    const ExecResult result = RunLabel(variant.Label);
    --variant.Running;
    if (result == ExecResult::Fail) {
        variant.Pending = 0;
        return;
    }
    // Pending is a flag, so several presses during the run lead to one repeat. The repeat goes
    // through the message queue and LaunchHotkey, where criteria and limits are tested again.
    if (variant.Pending) {
        variant.Pending = 0;
        // A press that waited at the thread limit runs next, unless it is stale.
        if (GetTickCount() - variant.LastBufferedTick <= 1000) PostMessageW(MainWindow(), WM_HOTKEY, hotkey.Id, 0);
    }
}

bool LaunchHotkey(const MSG& msg) {
    // The mask removes the key-up flag: 0x4005 becomes id 5.
    HotkeyDef* hotkey = HotkeyAt(int(msg.wParam & HotkeyIdMask));
    if (!hotkey) return false;
    HWND found = nullptr;
    HotkeyVariant* variant = FindVariantForCriteria(*hotkey, &found);
    if (!variant || !variant->Label) return false;
    const ScriptLabel* label = variant->Label;
    // Tested before the variant's own limit, so a press refused here is not buffered.
    if (!ThreadLimitAllows(label->Line)) return false;
    if (variant->Running >= variant->MaxThreads && !IsEmergencyStart(label)) {
        if (variant->Buffered) {
            variant->Pending = 1;
            variant->LastBufferedTick = GetTickCount();
        }
        return false;
    }
    if (variant->Priority < CurrentThread().Priority) return false;
    RecordHotkeyLaunch(hotkey->Name);
    // From here on, each way out must restore the slots, including the one where no thread could
    // be started.
    ArgSlotsBackup slots;
    SaveArgSlots(slots);
    ThreadLaunchFrame frame;
    if (!BeginThread(frame, variant->Priority, FirstCommandOf(label))) {
        RestoreArgSlots(slots);
        return false;
    }
    ThreadState& thread = CurrentThread();
    // The lParam of WM_HOTKEY holds modifiers and key code, so it is taken as wheel information
    // just for the hook's message.
    if (msg.message == MsgHotkeyFired && IsWheelVk(hotkey->VirtualKey)) thread.EventInfo = int32_t(msg.lParam);
    // Set after BeginThread so that it lands in the new thread's state and not in that of the
    // interrupted one.
    if (found) thread.LastFoundWindow = found;
    PerformVariant(*hotkey, *variant);
    EndThread(frame);
    RestoreArgSlots(slots);
    return true;
}

bool HotkeysKeepScriptRunning() { return HotkeyCount() > 0 || KeyboardHookActive() || MouseHookActive(); }

void PollJoystickButtons() {
    if (!JoystickHotkeyCount()) return;
    bool polled[16] = {};
    for (int i = 0; i < HotkeyCount(); ++i) {
        const HotkeyDef& hotkey = *HotkeyAt(i);
        if (hotkey.Type != HotkeyType::JoystickPoll || hotkey.VirtualKey >= 16 || polled[hotkey.VirtualKey]) continue;
        const unsigned joystick = hotkey.VirtualKey;
        polled[joystick] = true;
        JOYINFOEX info = {};
        info.dwSize = sizeof info;
        info.dwFlags = JOY_RETURNBUTTONS;
        if (joyGetPosEx(JOYSTICKID1 + joystick, &info) != JOYERR_NOERROR) continue;
        // Keeps the bits that are set now but were clear before: 0b0011 after 0b0001 leaves
        // 0b0010.
        const DWORD pressed = info.dwButtons & ~g_joystickButtons[joystick];
        g_joystickButtons[joystick] = info.dwButtons;
        if (!pressed) continue;
        for (int j = 0; j < HotkeyCount(); ++j) {
            const HotkeyDef& other = *HotkeyAt(j);
            if (other.Type != HotkeyType::JoystickPoll || other.VirtualKey != joystick) continue;
            // Button 3 has code 14 and so bit 2. A code below 12 wraps to a huge number, which the
            // test against 32 rejects along with shifts too wide for a DWORD.
            const unsigned bit = unsigned(other.ScanCode) - 12;
            if (bit < 32 && (pressed & (DWORD(1) << bit))) PostMessageW(MainWindow(), WM_HOTKEY, other.Id, 0);
        }
    }
}

}  // namespace

void InstallHotkeys() {
    g_mainThreadId = GetCurrentThreadId();
    AllocateKeyHistory(HookConfig().KeyHistorySize);
    SetEventLauncher(WM_HOTKEY, LaunchHotkey);
    SetEventLauncher(MsgHotkeyFired, LaunchHotkey);
    InstallHotstrings();
    SetPersistenceTest(HotkeysKeepScriptRunning);
    SetSuspendChangeHandler([](bool suspended) {
        ApplyHotstringSuspension(suspended, [](const HotstringDef& h) { return FirstCommandOf(h.Label) == CmdSuspend; });
        ApplyAllHotkeys();
    });
    SetPendingHotkeyDiscarder(DiscardPendingHotkeys);
    SetIfExpressionEvaluator([](WPARAM index) { return LRESULT(EvaluateIfExpression(size_t(index))); });
    AddEndProcessStep(EndStage::Hotkeys, [](int) { UnregisterAllHotkeys(); });
}

// Has no effect unless joystick hotkeys exist at the time of the call, so they must be created
// first.
void StartJoystickPolling() {
    if (JoystickHotkeyCount()) SetJoystickPoller(PollJoystickButtons);
}

SidedMods ThisHotkeyModifiers() { return g_thisHotkeyModifiers; }
void ClearThisHotkeyModifiers() { g_thisHotkeyModifiers = 0; }

void DiscardPendingHotkeys() { ClearAllPending(); }

// Writes `found` just when a window meets IfActive or IfExist; otherwise the caller's value stays.
// `found` may be null.
bool TestCriteria(const HotkeyVariant& variant, HWND* found) {
    HWND window = nullptr;
    switch (variant.Criteria) {
        case CriteriaType::None:
            return true;
        case CriteriaType::IfActive:
            window = CriteriaActiveWindow(variant.CriteriaTitle, variant.CriteriaText);
            if (found && window) *found = window;
            return window != nullptr;
        case CriteriaType::IfNotActive:
            return !CriteriaActiveWindow(variant.CriteriaTitle, variant.CriteriaText);
        case CriteriaType::IfExist:
            window = CriteriaExistingWindow(variant.CriteriaTitle, variant.CriteriaText);
            if (found && window) *found = window;
            return window != nullptr;
        case CriteriaType::IfNotExist:
            return !CriteriaExistingWindow(variant.CriteriaTitle, variant.CriteriaText);
        case CriteriaType::IfExpression:
            return IfExpressionHolds(variant.ExpressionIndex);
    }
    return false;
}

bool IfExpressionHolds(int index) {
    if (index < 0) return false;
    if (GetCurrentThreadId() == g_mainThreadId) return EvaluateIfExpression(size_t(index)) == CondResult::Met;
    // The hook thread asks the main thread; a busy script makes the answer "no".
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(MainWindow(), MsgEvaluateIf, WPARAM(index), 0, SMTO_ABORTIFHUNG, HotkeyConfig().IfTimeoutMs,
                             &answer))
        return false;
    return answer == DWORD_PTR(CondResult::Met);
}

// The first variant in list order whose criteria hold wins. One without criteria is kept as a
// fallback, so it yields to a matching later one even if it stands first in the list.
HotkeyVariant* FindVariantForCriteria(HotkeyDef& hotkey, HWND* found) {
    if (hotkey.AltTabAction && !hotkey.Enabled) return nullptr;
    const bool suspended = ScriptIsSuspended();
    HotkeyVariant* fallback = nullptr;
    for (HotkeyVariant* v = hotkey.FirstVariant; v; v = v->Next) {
        if (!v->Enabled || (suspended && !IsExemptFromSuspend(v->Label))) continue;
        if (v->Criteria == CriteriaType::None) {
            if (!fallback) fallback = v;
        } else if (TestCriteria(*v, found)) {
            return v;
        }
    }
    return fallback;
}

HotkeyWillFireAnswer HotkeyWillFire(uint16_t code, bool passThroughDecided, bool passThroughSoFar) {
    HotkeyWillFireAnswer answer;
    answer.Code = code;
    answer.PassThrough = true;
    const int id = code & HotkeyIdMask;
    HotkeyDef* hotkey = HotkeyAt(id);
    if (!hotkey) return answer;
    const uint8_t both = SomeVariantPassesThrough | SomeVariantSuppresses;
    // When the variants disagree on pass-through (flags 0x06), the answer depends on which one
    // fires, so the full search is needed. Otherwise, or when the caller has already decided, an
    // enabled variant without criteria settles it without testing windows or expressions.
    if ((hotkey->PassThroughFlags & both) != both || passThroughDecided) {
        const bool suspended = ScriptIsSuspended();
        for (const HotkeyVariant* v = hotkey->FirstVariant; v; v = v->Next) {
            if (v->Enabled && v->Criteria == CriteriaType::None && (!suspended || IsExemptFromSuspend(v->Label))) {
                answer.Fires = true;
                answer.PassThrough = passThroughDecided ? passThroughSoFar
                                                        : (hotkey->PassThroughFlags & SomeVariantPassesThrough) != 0;
                return answer;
            }
        }
    }
    if (HotkeyVariant* v = FindVariantForCriteria(*hotkey, nullptr)) {
        answer.Fires = true;
        answer.PassThrough = v->PassThrough != 0;
        return answer;
    }
    // Nothing of this hotkey fires, so a wildcard hotkey on the same key may take the press
    // instead.
    if (!hotkey->PrefixVirtualKey && !hotkey->PrefixScanCode && !hotkey->AltTabAction) {
        for (int i = 0; i < HotkeyCount(); ++i) {
            HotkeyDef& other = *HotkeyAt(i);
            if (i == id || !other.Wildcard || other.VirtualKey != hotkey->VirtualKey ||
                other.ScanCode != hotkey->ScanCode || other.KeyUp != hotkey->KeyUp || other.PrefixVirtualKey ||
                other.PrefixScanCode || other.AltTabAction)
                continue;
            // The wildcard's modifiers must all be among this hotkey's: 0x01 fits within 0x05,
            // 0x02 does not.
            if (!hotkey->Wildcard &&
                (other.MergedSidedModifiers & hotkey->MergedSidedModifiers) != other.MergedSidedModifiers)
                continue;
            if (HotkeyVariant* v = FindVariantForCriteria(other, nullptr)) {
                answer.Fires = true;
                answer.PassThrough = v->PassThrough != 0;
                // Swaps the id and keeps the upper bits: 0x4003 with other id 7 becomes 0x4007.
                answer.Code = uint16_t((code & ~HotkeyIdMask) | other.Id);
                return answer;
            }
        }
    }
    return answer;
}

// True when no hotkey that uses the key, as prefix or as modifier, can fire at present; a key that
// none uses counts as inactive.
bool PrefixIsInactive(uint8_t vk, uint16_t sc, bool bySc) {
    const SidedMods bit = bySc ? ScanCodeModifierBits(sc) : KeyModifierBits(vk, sc, nullptr);
    const bool suspended = ScriptIsSuspended();
    for (int i = 0; i < HotkeyCount(); ++i) {
        HotkeyDef& hotkey = *HotkeyAt(i);
        // The nonzero test keeps a code of 0 from matching hotkeys that have no prefix.
        bool uses = bySc ? (hotkey.PrefixScanCode && hotkey.PrefixScanCode == sc)
                         : (hotkey.PrefixVirtualKey && hotkey.PrefixVirtualKey == vk);
        if (!uses && bit && (hotkey.SidedModifiers & bit)) uses = true;
        if (!uses) continue;
        // AltTab hotkeys are judged by their own Enabled field, and suspension stops them without
        // exemption.
        if (hotkey.AltTabAction) {
            if (hotkey.Enabled && !suspended) return false;
            continue;
        }
        for (const HotkeyVariant* v = hotkey.FirstVariant; v; v = v->Next)
            if (v->Enabled && (!suspended || IsExemptFromSuspend(v->Label)) && TestCriteria(*v, nullptr)) return false;
    }
    return true;
}

CondResult EvaluateIfExpression(size_t index) {
    const HotkeySettings& settings = HotkeyConfig();
    if (index >= settings.IfExpressions.size()) return CondResult::Fail;
    ScriptLine* line = settings.IfExpressions[index];
    // At the thread limit the criterion counts as not met, and the expression is not run.
    if (ThreadCount() >= MaxThreadsSetting()) return CondResult::NotMet;
    ArgSlotsBackup slots;
    SaveArgSlots(slots);
    ThreadLaunchFrame frame;
    // The expression runs as a short critical thread: nothing may interrupt it.
    if (!BeginThread(frame, 0, CmdCritical)) {
        RestoreArgSlots(slots);
        return CondResult::NotMet;
    }
    // Stays Fail when the arguments cannot be prepared. IfExpressionHolds treats Fail like NotMet,
    // so the variant does not fire.
    CondResult result = CondResult::Fail;
    if (PrepareArgs(line) == ExecResult::Ok) result = EvaluateCondition(line);
    EndThread(frame);
    RestoreArgSlots(slots);
    return result;
}
