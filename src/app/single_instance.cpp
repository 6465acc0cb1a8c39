/*
 * Settles at start-up what happens when a window with this program's class and the script's full
 * path as title already exists. HandleSingleInstance gathers the facts, DecideInstanceStep chooses
 * a step from them without side effects, and RequestAndWait posts the request and polls until the
 * old window is gone. If the user declines to replace it or to keep waiting, this process ends.
 */
#include "app/single_instance.h"
#include "base/messages.h"

#include "core/exit.h"
#include "exec/execute_lines.h"

namespace {

constexpr DWORD PollIntervalMs = 20;
constexpr int PollsPerQuestion = 100;
constexpr DWORD SettleMs = 100;


bool AskYesNo(const wchar_t* text) {
    const wchar_t* title = Script().ScriptName ? Script().ScriptName : L"";
    return MessageBoxW(nullptr, text, title, MB_YESNO) == IDYES;
}

InstanceStep RestartOnly(const InstanceSituation& s) {
    return s.Restart && s.OtherExists ? InstanceStep::SendRestart : InstanceStep::Continue;
}

void RequestAndWait(HWND other, WPARAM request) {
    // Posting returns at once, so a busy old copy cannot block this one; the polling below notices
    // when it has gone.
    PostMessageW(other, MsgInstanceNotify, request, 0);
    InstanceWaitOps ops;
    ops.IsGone = [other] { return !IsWindow(other); };
    ops.KeepWaiting = [] { return AskYesNo(MessageText(Msg::KeepWaitingForOldInstance)); };
    ops.Pause = [](DWORD ms) { Sleep(ms); };
    if (!WaitForOldInstance(ops)) EndProcess(2);
}

}  // namespace

InstanceStep DecideInstanceStep(const InstanceSituation& s) {
    SingleInstanceMode mode = s.Mode;
    if (mode == SingleInstanceMode::Unset) {
        // With no mode set, a script that is not persistent may run beside another copy, while a
        // persistent one is handled as Prompt.
        if (!s.Persistent) return RestartOnly(s);
        mode = SingleInstanceMode::Prompt;
    }
    if (mode == SingleInstanceMode::Off) return RestartOnly(s);
    // Comes before the Force test, so with both switches given an existing copy is still told to
    // restart.
    if (s.Restart) return RestartOnly(s);
    if (s.Force || !s.OtherExists) return InstanceStep::Continue;
    switch (mode) {
        case SingleInstanceMode::Ignore: return InstanceStep::EndQuietly;
        case SingleInstanceMode::Force: return InstanceStep::SendReplace;
        default: return InstanceStep::AskToReplace;
    }
}

bool WaitForOldInstance(const InstanceWaitOps& ops) {
    int polls = 0;
    while (!ops.IsGone()) {
        // The hundredth poll asks before it pauses, so the first question comes after 99 pauses of
        // 20 ms, about 2 seconds. A yes starts the count again.
        if (++polls >= PollsPerQuestion) {
            if (!ops.KeepWaiting()) return false;
            polls = 0;
        }
        ops.Pause(PollIntervalMs);
    }
    // A window can vanish while its process is still ending, so a short pause follows even when
    // the first poll finds it gone.
    ops.Pause(SettleMs);
    return true;
}

void HandleSingleInstance() {
    const StartupFlags& flags = Flags();
    const wchar_t* title = Script().ScriptFullPath ? Script().ScriptFullPath : L"";
    HWND other = FindWindowW(L"Zorbin", title);

    InstanceSituation situation;
    situation.Mode = flags.SingleInstance;
    situation.Restart = flags.RestartFlag;
    situation.Force = flags.ForceFlag;
    // No hook is installed yet, so only hotkeys, hotstrings and #Persistent count here.
    situation.Persistent = IsScriptPersistent();
    situation.OtherExists = other != nullptr;

    switch (DecideInstanceStep(situation)) {
        case InstanceStep::Continue:
            return;
        case InstanceStep::EndQuietly:
            EndProcess(0);
        case InstanceStep::AskToReplace:
            if (!AskYesNo(MessageText(Msg::ReplaceOldInstance))) EndProcess(0);
            RequestAndWait(other, InstanceReplaceRequest);
            return;
        case InstanceStep::SendReplace:
            RequestAndWait(other, InstanceReplaceRequest);
            return;
        case InstanceStep::SendRestart:
            RequestAndWait(other, InstanceRestartRequest);
            return;
    }
}
