// The hook thread: a time-critical thread of its own that owns the low-level keyboard and
// mouse hooks. The procedures read the event, let DecideHookEvent decide, send what it
// asks for and post fired hotkeys to the main window; the thread never waits on the main
// thread (an #If expression aside, which the main thread answers within #IfTimeout).
// The main thread talks to it only through thread messages: install/remove (0x417) and
// "new tables" (0x41A), so that a rebuild never races with the hook's reads.
#include "input/hook_control.h"

#include <windows.h>

#include <cstdlib>
#include <new>

#include "base/messages.h"
#include "gui/main_window.h"
#include "hotkeys/hotkey_apply.h"
#include "hotkeys/hotkey_defs.h"
#include "hotkeys/hotkey_firing.h"
#include "hotkeys/suspend.h"
#include "core/exit.h"
#include "input/hook.h"
#include "input/hook_build.h"
#include "input/hook_decide.h"
#include "input/hook_settings.h"
#include "input/hook_state.h"
#include "input/key_history.h"
#include "input/key_names.h"
#include "input/hotstring_holdback.h"
#include "input/hotstring_hook.h"
#include "input/input_collector.h"
#include "input/send_engine.h"
#include "input/toggle_forcing.h"
#include "hotkeys/hotkey_settings.h"
#include "hotkeys/hotstrings.h"

namespace {

constexpr UINT MsgHookControl = WM_USER + 23;  // 0x417
constexpr UINT MsgHookTables = WM_USER + 26;   // 0x41A: wParam the new tables
constexpr UINT MsgReplacementSent = WM_USER + 27;  // 0x41B: a hotstring's replacement went out
constexpr UINT MsgHeldKeysSent = WM_USER + 28;     // 0x41C: held-back keys were given back
constexpr DWORD HookWaitMs = 500;
// The window criteria tests run on this thread and need more than a minimal stack.
constexpr SIZE_T HookThreadStack = 64 * 1024;
constexpr UINT_PTR HookWatchTimerId = 17;
constexpr UINT HookWatchMs = 2000;

HookTables* g_tables[2] = {nullptr, nullptr};
HookTables* volatile g_active = nullptr;
HANDLE g_thread = nullptr;
DWORD g_threadId = 0;
DWORD g_mainThreadId = 0;
HHOOK g_keyboardHook = nullptr;
HHOOK g_mouseHook = nullptr;
HANDLE g_keybdMutex = nullptr;
HANDLE g_mouseMutex = nullptr;
volatile DWORD g_lastHookEventTick = 0;
// The time each event's decision took (performance-counter ticks), for the benchmark: a
// fixed ring, written only by the hook thread.
constexpr int DecisionTimeSlots = 65536;
int64_t g_decisionTicks[DecisionTimeSlots];
volatile LONG g_decisionCount = 0;

// ---- the hook's questions to the hotkeys ----

bool WillFire(void*, uint16_t& code, bool decided, bool& passThrough) {
    const HotkeyWillFireAnswer answer = HotkeyWillFire(code, decided, passThrough);
    code = uint16_t((code & HookCodeKeyUp) | (answer.Code & HookCodeIdMask));
    passThrough = answer.PassThrough;
    return answer.Fires;
}

bool PrefixInactive(void*, uint8_t vk, uint16_t sc, bool bySc) { return PrefixIsInactive(vk, sc, bySc); }

bool SwitcherOnHookThread(void*) {
    HWND switcher = FindWindowW(L"#32771", nullptr);
    return switcher && GetWindowThreadProcessId(switcher, nullptr) == GetCurrentThreadId();
}

// One of the program's own menus is displayed (a script menu, the tray menu, a menu bar).
bool OwnMenuShown() {
    if (MenuVisibleState()) return true;
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu && GetWindowThreadProcessId(menu, nullptr) == g_mainThreadId;
}

void InitTables(HookTables& tables) {
    InitHookTables(tables, ToggleForcingSetting(VK_CAPITAL), ToggleForcingSetting(VK_NUMLOCK),
                   ToggleForcingSetting(VK_SCROLL));
}

void SendKey(const HookSend& send) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = send.Vk;
    const uint16_t sc = ScanCodeOfVk(send.Vk);
    input.ki.wScan = WORD(sc & 0xFF);
    input.ki.dwFlags = (send.Up ? KEYEVENTF_KEYUP : 0) | ((sc & 0x100) ? KEYEVENTF_EXTENDEDKEY : 0);
    input.ki.dwExtraInfo = send.Marker;
    SendInput(1, &input, sizeof input);
}

SidedMods SystemModifiers() {
    SidedMods mods = 0;
    if (GetAsyncKeyState(VK_LCONTROL) & 0x8000) mods |= ModLCtrl;
    if (GetAsyncKeyState(VK_RCONTROL) & 0x8000) mods |= ModRCtrl;
    if (GetAsyncKeyState(VK_LMENU) & 0x8000) mods |= ModLAlt;
    if (GetAsyncKeyState(VK_RMENU) & 0x8000) mods |= ModRAlt;
    if (GetAsyncKeyState(VK_LSHIFT) & 0x8000) mods |= ModLShift;
    if (GetAsyncKeyState(VK_RSHIFT) & 0x8000) mods |= ModRShift;
    if (GetAsyncKeyState(VK_LWIN) & 0x8000) mods |= ModLWin;
    if (GetAsyncKeyState(VK_RWIN) & 0x8000) mods |= ModRWin;
    return mods;
}

// A modifier the hook believes down that the system reports up was released while the
// hook missed it (a busy spell, a lost key-up): forget it, so it cannot stick.
void ForgetStuckModifiers(uint8_t eventVk) {
    HookState& hook = Hook();
    const SidedMods believed = SidedMods(hook.LogicalMods | hook.PhysicalMods);
    if (!believed) return;
    static const struct { SidedMods Bit; uint8_t Vk; } keys[] = {
        {ModLCtrl, VK_LCONTROL}, {ModRCtrl, VK_RCONTROL}, {ModLAlt, VK_LMENU}, {ModRAlt, VK_RMENU},
        {ModLShift, VK_LSHIFT}, {ModRShift, VK_RSHIFT}, {ModLWin, VK_LWIN}, {ModRWin, VK_RWIN},
    };
    SidedMods system = SidedMods(~0);
    for (const auto& key : keys) {
        // The event's own key is not yet in the system's state.
        if (!(believed & key.Bit) || key.Vk == eventVk) continue;
        if (!(GetAsyncKeyState(key.Vk) & 0x8000)) system &= SidedMods(~key.Bit);
    }
    if (system != SidedMods(~0)) HookForgetMissedReleases(system);
}

LRESULT Process(HHOOK hook, int code, WPARAM wParam, LPARAM lParam, HookEvent& event) {
    const DWORD now = GetTickCount();
    g_lastHookEventTick = now;
    HookState& state = Hook();
    if (!event.Injected) state.LastPhysicalInputTick = now;
    HookTables* tables = g_active;
    if (!tables) return CallNextHookEx(hook, code, wParam, lParam);
    if (!event.Mouse && !IsEventMarker(event.ExtraInfo)) ForgetStuckModifiers(event.Vk);
    // Without a keyboard hook nobody tracks the modifiers: ask the system.
    if (event.Mouse && !g_keyboardHook) state.LogicalMods = state.LogicalModsForHotkeys = SystemModifiers();

    KeyHistoryEntry* entry = NextKeyHistoryEntry(now);
    if (entry) {
        entry->Vk = event.Vk;
        entry->Sc = event.Sc;
        entry->KeyUp = event.Up;
        HWND foreground = GetForegroundWindow();
        entry->WindowTitle[0] = L'\0';
        if (!foreground) {
            wcscpy(entry->WindowTitle, L"N/A");
        } else if (KeyHistoryWindowChanged(foreground)) {
            // The title is read by the main thread: the hook never calls into another
            // process's window.
            PostMessageW(MainWindow(), MsgHistoryTitle, WPARAM(entry->WindowTitle), LPARAM(foreground));
        }
        if (!foreground) KeyHistoryWindowChanged(nullptr);
    }

    HookQueries queries;
    queries.HotkeyCount = HotkeyCount();
    queries.WillFire = WillFire;
    queries.PrefixInactive = PrefixInactive;
    queries.KeyboardHookInstalled = g_keyboardHook != nullptr;
    queries.MenuMaskKey = HookConfig().MenuMaskKey;
    queries.SwitcherOnHookThread = SwitcherOnHookThread;
    if (!event.Mouse) {
        queries.NumLockOn = (GetKeyState(VK_NUMLOCK) & 1) != 0;
        queries.PlaybackRunning = JournalPlaybackRunning();
    } else if (event.Vk == VK_LBUTTON || event.Vk == VK_RBUTTON) {
        queries.MenuShown = OwnMenuShown();
    }
    if ((state.LogicalMods & ModRAlt) || event.Vk == VK_RMENU) queries.LayoutHasAltGr = ForegroundLayoutUsesAltGr();
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    const HookOutcome outcome = DecideHookEvent(*tables, state, event, queries);
    QueryPerformanceCounter(&after);
    g_decisionTicks[g_decisionCount % DecisionTimeSlots] = after.QuadPart - before.QuadPart;
    InterlockedIncrement(&g_decisionCount);
    if (entry) entry->EventKind = outcome.HistoryType;
    if (outcome.ResetKeyboard) ClearKeyboardHookState(tables, state, 0, false);
    for (int i = 0; i < outcome.SendCount; ++i) SendKey(outcome.Sends[i]);
    // An Input in progress takes the keys the hotkeys let through before the hotstrings do.
    const bool inputSuppress = !event.Mouse && !outcome.Suppress && outcome.Fire == HookCodeNone &&
                               InputIsCollecting() && CollectInputEvent(event, state.LogicalMods, state.PhysicalKeys);
    bool hotstringSuppress = inputSuppress;
    if (HotstringsActive() && !inputSuppress) {
        if (event.Mouse) {
            if (!event.Up && (event.Vk == VK_LBUTTON || event.Vk == VK_RBUTTON) && HotkeyConfig().HotstringMouseReset)
                ResetHotstringBuffer();  // a click may have moved the caret
        } else if (!IsEventMarker(event.ExtraInfo) && !outcome.Suppress && outcome.Fire == HookCodeNone) {
            hotstringSuppress = RecognizeHotstring(event, state.LogicalMods);
        }
    }
    const LRESULT result = outcome.Suppress || hotstringSuppress ? 1 : CallNextHookEx(hook, code, wParam, lParam);
    if (outcome.Fire != HookCodeNone) PostMessageW(MainWindow(), MsgHotkeyFired, outcome.Fire, LPARAM(event.Sc));
    return result;
}

LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code != HC_ACTION) return CallNextHookEx(g_keyboardHook, code, wParam, lParam);
    KBDLLHOOKSTRUCT& k = *reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
    if (k.dwExtraInfo == ReplayEventMarker) k.flags &= ~LLKHF_INJECTED;
    HookEvent event;
    event.Up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
    if (k.vkCode != VK_PACKET && HoldBackKey(k, event.Up, GetTickCount())) return 1;
    event.Vk = uint8_t(k.vkCode);
    uint16_t sc = uint16_t(k.scanCode & 0xFF);
    if (!sc && event.Vk) sc = ScanCodeOfVk(event.Vk) & 0xFF;
    if (k.flags & LLKHF_EXTENDED) sc |= 0x100;
    event.Sc = sc;
    switch (event.Vk) {
        case VK_SHIFT: event.Vk = sc == 0x136 ? VK_RSHIFT : VK_LSHIFT; break;
        case VK_CONTROL: event.Vk = sc == 0x11D ? VK_RCONTROL : VK_LCONTROL; break;
        case VK_MENU: event.Vk = sc == 0x138 ? VK_RMENU : VK_LMENU; break;
        default: break;
    }
    event.ExtraInfo = k.dwExtraInfo;
    event.Injected = (k.flags & LLKHF_INJECTED) != 0;
    event.Tick = k.time;
    if (event.Vk == VK_PACKET) {
        // A Unicode character of SendInput: recorded and passed at once.
        if (KeyHistoryEntry* entry = NextKeyHistoryEntry(GetTickCount())) {
            entry->Vk = VK_PACKET;
            entry->Sc = uint16_t(k.scanCode);
            entry->EventKind = L'U';
            entry->KeyUp = event.Up;
            entry->WindowTitle[0] = L'\0';
        }
        return 0;
    }
    return Process(g_keyboardHook, code, wParam, lParam, event);
}

LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code != HC_ACTION) return CallNextHookEx(g_mouseHook, code, wParam, lParam);
    const MSLLHOOKSTRUCT& m = *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    HookEvent event;
    event.Mouse = true;
    event.Injected = (m.flags & LLMHF_INJECTED) != 0;
    event.ExtraInfo = m.dwExtraInfo;
    event.Tick = m.time;
    if (!MouseEventFromMessage(wParam, m.mouseData, event)) {
        if (!event.Injected) Hook().LastPhysicalInputTick = GetTickCount();
        // BlockInput MouseMove: the user's moves stop here, the program's own still move.
        if (wParam == WM_MOUSEMOVE && !event.Injected && BlockMouseMove()) return 1;
        return CallNextHookEx(g_mouseHook, code, wParam, lParam);
    }
    return Process(g_mouseHook, code, wParam, lParam, event);
}

// ---- the thread ----

// Returns true when an installation failed.
bool ChangeHooks(uint8_t desired, bool permanent) {
    bool failed = false;
    HookState& state = Hook();
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (!(desired & HookKeyboard)) {
        if (g_keyboardHook && UnhookWindowsHookEx(g_keyboardHook)) g_keyboardHook = nullptr;
    } else if (!g_keyboardHook) {
        if (permanent) {
            ClearKeyboardHookState(g_active, state, SystemModifiers(), true);
            state.SwitcherShown = FindWindowW(L"#32771", nullptr) != nullptr;
        }
        g_keyboardHook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, module, 0);
        if (!g_keyboardHook) failed = true;
    }
    if (!(desired & HookMouse)) {
        if (g_mouseHook && UnhookWindowsHookEx(g_mouseHook)) g_mouseHook = nullptr;
    } else if (!g_mouseHook) {
        if (permanent) ClearMouseHookState(g_active, state, true);
        g_mouseHook = SetWindowsHookExW(WH_MOUSE_LL, MouseProc, module, 0);
        if (!g_mouseHook) failed = true;
    }
    InterlockedExchange(&state.KeybdInstalled, g_keyboardHook ? 1 : 0);
    InterlockedExchange(&state.MouseInstalled, g_mouseHook ? 1 : 0);
    return failed;
}

DWORD WINAPI HookThreadMain(void*) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here on
    // Held-back keys whose replacement never reports back are given back on this timer.
    SetTimer(nullptr, 0, 500, nullptr);
    StartKeySender(MsgHeldKeysSent);
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) continue;
        if (!got) {
            ChangeHooks(0, true);
            return 0;
        }
        if (msg.message == MsgReplacementSent) {
            ReplacementSent();
            continue;
        }
        if (msg.message == MsgHeldKeysSent) {
            BatchSent();
            continue;
        }
        if (msg.message == WM_TIMER && !msg.hwnd) {
            CheckHeldKeys(GetTickCount());
            continue;
        }
        if (msg.message == MsgHookTables) {
            HookTables* fresh = reinterpret_cast<HookTables*>(msg.wParam);
            if (g_active && fresh != g_active) CarryOverRunState(*g_active, *fresh, Hook());
            g_active = fresh;
            PostThreadMessageW(g_mainThreadId, MsgHookTables, 0, 0);
            continue;
        }
        if (msg.message != MsgHookControl) continue;
        const bool permanent = msg.lParam == 1;
        const bool failed = ChangeHooks(uint8_t(msg.wParam), permanent);
        PostThreadMessageW(g_mainThreadId, MsgHookControl, failed ? 1 : 0, 0);
        if (permanent && !g_keyboardHook && !g_mouseHook) return 0;
    }
}

uint8_t CurrentHooks() {
    return uint8_t((g_keyboardHook ? HookKeyboard : 0) | (g_mouseHook ? HookMouse : 0));
}

bool WaitForReply(UINT message, WPARAM* answer) {
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < HookWaitMs) {
        if (PeekMessageW(&msg, nullptr, message, message, PM_REMOVE)) {
            if (answer) *answer = msg.wParam;
            return true;
        }
        if (g_thread && WaitForSingleObject(g_thread, 0) == WAIT_OBJECT_0) return false;
        Sleep(0);
    }
    return false;
}

void FreeTables() {
    g_active = nullptr;
    for (HookTables*& tables : g_tables) {
        free(tables);
        tables = nullptr;
    }
}

bool AllocateTables() {
    if (g_tables[0]) return true;
    for (HookTables*& tables : g_tables) {
        tables = static_cast<HookTables*>(malloc(sizeof(HookTables)));
        if (!tables) {
            FreeTables();
            return false;
        }
        InitTables(*tables);
    }
    g_active = g_tables[0];
    return true;
}

void UpdateMutex(HANDLE& mutex, bool present, const wchar_t* name) {
    if (present && !mutex) mutex = CreateMutexW(nullptr, FALSE, name);
    else if (!present && mutex) {
        CloseHandle(mutex);
        mutex = nullptr;
    }
}

// A low-level hook that answers too slowly is removed by the system without a word. The
// watch compares the system's last input with the last event the hooks saw: input that
// never reached an installed hook means the hook is gone, and it is installed afresh.
void CALLBACK WatchHooks(HWND, UINT, UINT_PTR, DWORD) {
    const uint8_t hooks = CurrentHooks();
    if (!hooks || !g_threadId) return;
    LASTINPUTINFO info = {sizeof info, 0};
    if (!GetLastInputInfo(&info)) return;
    const DWORD now = GetTickCount();
    // Input older than the last hook event, or too fresh to judge, says nothing.
    if (int32_t(info.dwTime - g_lastHookEventTick) <= 1000 || now - info.dwTime > 10000) return;
    g_lastHookEventTick = now;
    PostThreadMessageW(g_threadId, MsgHookControl, 0, 0);
    WaitForReply(MsgHookControl, nullptr);
    PostThreadMessageW(g_threadId, MsgHookControl, hooks, 0);
    WaitForReply(MsgHookControl, nullptr);
}

}  // namespace

void NotifyReplacementSent() {
    if (g_threadId) PostThreadMessageW(g_threadId, MsgReplacementSent, 0, 0);
}

void HookDecisionTimes(const int64_t** ticks, int* count, int64_t* frequency) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    *ticks = g_decisionTicks;
    *count = g_decisionCount < DecisionTimeSlots ? int(g_decisionCount) : DecisionTimeSlots;
    *frequency = f.QuadPart;
}

void SetActiveHooks(uint8_t desired, bool temporary) {
    if (!g_mainThreadId) g_mainThreadId = GetCurrentThreadId();
    const uint8_t current = CurrentHooks();
    if (current == desired && (desired || !g_thread)) return;
    if (desired && !AllocateTables()) return;
    if (!g_thread && desired && !temporary) {
        g_thread = CreateThread(nullptr, HookThreadStack, HookThreadMain, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                &g_threadId);
        if (!g_thread) {
            FreeTables();
            return;
        }
        SetThreadPriority(g_thread, THREAD_PRIORITY_TIME_CRITICAL);
        static bool shutdownRegistered = false;
        if (!shutdownRegistered) {
            shutdownRegistered = true;
            AddEndProcessStep(EndStage::StopInput, [](int) { SetActiveHooks(0, false); });
        }
    }
    if (!g_thread) return;
    bool posted = false;
    for (int attempt = 0; attempt < 50 && !posted; ++attempt) {
        posted = PostThreadMessageW(g_threadId, MsgHookControl, desired, temporary ? 0 : 1) != 0;
        if (!posted) Sleep(10);
    }
    bool warn = false;
    if (posted) {
        WPARAM failed = 0;
        if (WaitForReply(MsgHookControl, &failed) && failed) warn = true;
    }
    if (!desired && !temporary) {
        if (WaitForSingleObject(g_thread, HookWaitMs) == WAIT_OBJECT_0) {
            CloseHandle(g_thread);
            g_thread = nullptr;
            g_threadId = 0;
            FreeTables();
        }
    }
    if (!temporary) {
        UpdateMutex(g_keybdMutex, g_keyboardHook != nullptr, L"ZRB Keybd");
        UpdateMutex(g_mouseMutex, g_mouseHook != nullptr, L"ZRB Mouse");
        HWND main = MainWindow();
        if (main) {
            if (CurrentHooks()) SetTimer(main, HookWatchTimerId, HookWatchMs, WatchHooks);
            else KillTimer(main, HookWatchTimerId);
        }
    }
    if (warn)
        MessageBoxW(nullptr, MessageText(Msg::HookNotActivated), nullptr, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

void BuildHookTables() {
    if (!g_mainThreadId) g_mainThreadId = GetCurrentThreadId();
    uint8_t needed = HotkeyHookNeeds();
    if (HookConfig().ForceKeyboardHook) needed |= HookKeyboard;
    if (HookConfig().ForceMouseHook) needed |= HookMouse;
    if (HotstringsActive()) needed |= HookKeyboard;
    if (AnyToggleForced()) needed |= HookKeyboard;  // the hook keeps the forced lock keys
    if (BlockMouseMove()) needed |= HookMouse;
    if (!needed) {
        SetActiveHooks(0, false);
        return;
    }
    if (!AllocateTables()) return;
    HookTables& t = *(g_active == g_tables[0] ? g_tables[1] : g_tables[0]);
    InitTables(t);
    static HotkeyDef* hotkeys[MaxHotkeys];
    const int count = HotkeyCount();
    for (int i = 0; i < count; ++i) hotkeys[i] = HotkeyAt(i);
    BuildHookTablesFrom(t, hotkeys, count, ScriptIsSuspended());
    if (g_thread && g_threadId) {
        PostThreadMessageW(g_threadId, MsgHookTables, WPARAM(&t), 0);
        WaitForReply(MsgHookTables, nullptr);
    } else {
        if (g_active && g_active != &t) CarryOverRunState(*g_active, t, Hook());
        g_active = &t;
    }
    SetActiveHooks(needed, false);
}
