/*
 * Connects the main window, the suspend query and the OnExit routine to the event, thread and
 * hotkey code through callbacks. InstallEventLoop registers them. After that the window calls back
 * to offer sent messages to monitors, to adjust the paused-thread count and to fill its diagnostic
 * views. RenderView picks the view, and RenderKeyHistory first gathers the current state for the
 * key history view.
 */
#include "events/event_loop.h"

#include <cwchar>
#include <vector>

#include "app/diagnostic_views.h"
#include "core/exit.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "events/script_timers.h"
#include "hotkeys/hotkey_apply.h"
#include "input/hook.h"
#include "input/key_history.h"
#include "names/labels.h"
#include "events/message_monitors.h"
#include "events/scheduler.h"
#include "events/thread_state.h"
#include "gui/main_window.h"
#include "gui/tray_icon.h"
#include "hotkeys/suspend.h"

namespace {

// A message sent straight to the main window. One the pump is dispatching has already been
// offered to its monitor there.
bool OfferSentMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const ThreadState& thread = CurrentThread();
    // The match is by message number alone: a different message sent while one is being dispatched
    // is still offered.
    if (thread.DispatchingMessage && thread.DispatchedMsg == message) return false;
    return RunMessageMonitor(window, message, wParam, lParam, nullptr, result);
}

// The modifier keys down now, by their key names.
void ModifiersDownNow(wchar_t* text, size_t room) {
    static const struct { int Vk; const wchar_t* Name; } modifiers[] = {
        {VK_LWIN, L"LWin"}, {VK_RWIN, L"RWin"}, {VK_LSHIFT, L"LShift"}, {VK_RSHIFT, L"RShift"},
        {VK_LCONTROL, L"LCtrl"}, {VK_RCONTROL, L"RCtrl"}, {VK_LMENU, L"LAlt"}, {VK_RMENU, L"RAlt"},
    };
    size_t length = 0;
    text[0] = L'\0';
    for (const auto& modifier : modifiers) {
        if (!(GetKeyState(modifier.Vk) & 0x8000)) continue;
        const size_t nameLength = wcslen(modifier.Name);
        // The 2 covers a separating space and the terminator. All eight names joined take 45
        // characters, so the caller's 64 are enough; in a smaller buffer the list stops at a whole
        // name.
        if (length + nameLength + 2 > room) break;
        if (length) text[length++] = L' ';
        wmemcpy(text + length, modifier.Name, nameLength);
        length += nameLength;
        text[length] = L'\0';
    }
}

size_t RenderKeyHistory(wchar_t* buffer, size_t room) {
    ScriptInfoFields fields;
    wchar_t title[101] = {};
    if (HWND foreground = GetForegroundWindow()) GetWindowTextW(foreground, title, 101);
    fields.WindowTitle = title;
    std::vector<const wchar_t*> names;
    // A timer without a named label still adds an empty string, so there is one entry for each
    // enabled timer.
    for (TimerEntry* timer = FirstTimer(); timer; timer = timer->Next)
        if (timer->Enabled) names.push_back(timer->Label && timer->Label->Name ? timer->Label->Name : L"");
    fields.EnabledTimerCount = unsigned(EnabledTimerCount());
    fields.TimerCount = unsigned(TimerCount());
    // The fields only borrow this pointer, so it is taken after the last push_back, which could
    // move the array, and the vector must outlive the rendering call.
    fields.EnabledTimerNames = names.data();
    fields.EnabledTimerNameCount = names.size();
    fields.RunningThreads = ThreadCount();
    int paused = PausedThreadCount();
    // The idle state paused from the menu is not a paused thread.
    if (!Script().AutoExecRunning && ThreadStackExists() && ThreadStackBase().IsPaused && paused > 0) --paused;
    fields.PausedThreads = paused;
    fields.PumpLayers = PumpNesting();
    wchar_t modifiers[64];
    ModifiersDownNow(modifiers, 64);
    fields.Modifiers = modifiers;
    fields.KeybdHookInstalled = KeyboardHookActive();
    fields.MouseHookInstalled = MouseHookActive();
    static wchar_t table[DiagnosticViewChars];
    KeyHistoryText(table, DiagnosticViewChars);
    return RenderKeyHistoryView(fields, table, KeyHistoryExists(), buffer, room);
}

void RenderView(int view, wchar_t* buffer, size_t room) {
    // With no room there is not even space for the terminator written next. That terminator leaves
    // the text empty for an unknown view.
    if (!room) return;
    buffer[0] = L'\0';
    switch (view) {
        case ViewLines: RenderLinesView(buffer, room); break;
        case ViewVariables: RenderVariablesView(buffer, room); break;
        case ViewHotkeys: ListHotkeysText(buffer, room); break;
        case ViewKeyHistory: RenderKeyHistory(buffer, room); break;
        default: break;
    }
}

}  // namespace

void InstallEventLoop() {
    MainWindowHooks links;
    links.OfferToMessageMonitors = OfferSentMessage;
    links.CanInterruptNow = IsThreadInterruptible;
    links.ToggleSuspend = ToggleScriptSuspended;
    // PausedThreadCount returns a reference, so the delta changes the shared counter itself.
    links.AdjustPausedThreads = [](int delta) { PausedThreadCount() += delta; };
    links.RenderView = RenderView;
    SetMainWindowHooks(links);
    SetSuspendedQuery(ScriptIsSuspended);
    // Until a runner is set, RequestExit ends the process without running the OnExit routine.
    SetOnExitRunner(RunOnExitThread);
}
