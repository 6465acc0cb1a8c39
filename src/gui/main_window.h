#pragma once
// The main window: the program's one hidden top-level window (class "Zorbin", title
// ScriptFullPath). It receives the program's own messages (from the hook thread, from other
// copies of the script, from dialogs), owns the tray icon and the clipboard-viewer link,
// carries the standard menu commands and, when the script allows it, shows the diagnostic
// views in its read-only text area. The same window procedure serves the "Zorbin2" class of
// the splash and progress windows.
#include <windows.h>

#include <cstddef>

// The notification message a newer copy posts to the older one's main window; wParam is the
// request (the main window handles them as messages of these numbers), lParam 0.
constexpr UINT MsgInstanceNotify = 0x44;
constexpr WPARAM InstanceRestartRequest = 1030;  // the old copy exits with reason Reload
constexpr WPARAM InstanceReplaceRequest = 1031;  // the old copy exits with reason Single

// The program's own messages to the main window.
constexpr UINT MsgHotkeyFired = 0x400;      // hook hotkey, wParam the hotkey id
constexpr UINT MsgHotstringEvent = 0x401;
constexpr UINT MsgMenuCommand = 0x402;      // lParam the menu item id
constexpr UINT MsgDialogShown = 0x403;      // lParam the time-out in ms (0: none)
constexpr UINT MsgTrayNotify = 0x404;       // lParam the mouse message
constexpr UINT MsgGetProcessId = 0x405;
constexpr UINT MsgExitReload = 0x406;       // also 0x44 with wParam 1030
constexpr UINT MsgExitReplaced = 0x407;     // also 0x44 with wParam 1031
constexpr UINT MsgGuiEvent = 0x414;
constexpr UINT MsgClipboardChange = 0x415;
constexpr UINT MsgHistoryTitle = 0x418;     // wParam a 101-character buffer, lParam a window
constexpr UINT MsgEvaluateIf = 0x419;       // wParam the #If expression index

// Items of the main window's menu bar (File, View, Help).
constexpr UINT IdMenuReload = 65400;
constexpr UINT IdMenuEdit = 65401;
constexpr UINT IdMenuWindowSpy = 65402;
constexpr UINT IdMenuPause = 65403;
constexpr UINT IdMenuSuspend = 65404;
constexpr UINT IdMenuExit = 65405;
constexpr UINT IdViewLines = 65406;
constexpr UINT IdViewVariables = 65407;
constexpr UINT IdViewHotkeys = 65408;
constexpr UINT IdViewKeyHistory = 65409;
constexpr UINT IdViewRefresh = 65410;
constexpr UINT IdHelpUserManual = 65411;
constexpr UINT IdHelpWebSite = 65412;

// Diagnostic views of the text area.
enum DiagnosticView : int { ViewNone = 0, ViewLines = 1, ViewVariables = 2, ViewHotkeys = 3, ViewKeyHistory = 4, ViewRefresh = 5 };

// Start-up: registers "Zorbin" and "Zorbin2", creates the hidden main window with its menu,
// accelerators, text area and (unless #NoTrayIcon) tray icon, and joins the clipboard-viewer
// chain when the script watches the clipboard. False after showing "RegClass" or
// "CreateWindow".
bool CreateMainWindow();

HWND MainWindow();          // none before creation and once it is being destroyed
HWND MainEditControl();     // the text area (identifier 1)
HACCEL MainAccelerators();  // the message pump translates keys through it
HMENU MainMenuBar();

// View 0 shows the current view (the lines at first), 5 re-renders it, 1 to 4 that view.
void ShowDiagnosticView(int view, bool fromMenu);
// A command id of the standard menus, of the tray or of a script menu. `wParam` is passed
// on with script menu items.
bool HandleMenuCommand(UINT id, WPARAM wParam);
// "Menu, Tray, MainWindow" and NoMainWindow: the four view items follow the setting.
void EnableViewMenuItems(bool enable);
// Suspend marks its state on "&Suspend Hotkeys".
void CheckSuspendMenuItem(bool checked);

// The install directory (registry value "InstallDir" of HKEY_LOCAL_MACHINE "SOFTWARE\Zorbin");
// an empty text when it is not registered. `buffer` has `room` characters.
void ReadInstallDir(wchar_t* buffer, size_t room);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the main window needs from subsystems that attach to it. Each is optional: until it
// is installed the window does without (no message monitors, no script menus, ...).
struct MainWindowHooks {
    // OnMessage: every message is offered first (the hook passes over a message whose
    // monitor the current thread is already running); true when a monitor handled it, and
    // `result` is then the answer.
    bool (*OfferToMessageMonitors)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = nullptr;
    // Whether the current thread may be interrupted now.
    bool (*CanInterruptNow)() = nullptr;
    // Suspend toggled from a menu (re-registers hotkeys, updates icon and check mark).
    void (*ToggleSuspend)() = nullptr;
    // The count of paused threads changes by `delta`.
    void (*AdjustPausedThreads)(int delta) = nullptr;
    // Renders view 1 to 4 into `buffer` (`room` characters, terminated).
    void (*RenderView)(int view, wchar_t* buffer, size_t room) = nullptr;
};
// Registered by the event loop at start-up; until then each hook is absent.
void SetMainWindowHooks(const MainWindowHooks& hooks);

// #If expression `index` evaluated for the hook thread: the answer to MsgEvaluateIf.
// Registered by the hotkey subsystem; 0 until then.
using IfExpressionEvaluator = LRESULT (*)(WPARAM index);
void SetIfExpressionEvaluator(IfExpressionEvaluator evaluator);

// The splash and progress windows (class "Zorbin2") share this window procedure; their
// module handles their size, paint, background and text-colour messages (true when handled,
// `result` then the answer). Registered by that module before it makes its first window.
using SplashWindowHandler = bool (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void SetSplashWindowHandler(SplashWindowHandler handler);
// Where the answer to MsgHistoryTitle goes: the key history checks that the buffer is still
// one of its entries' title fields and copies the window's title into it.
using HistoryTitleStore = void (*)(wchar_t* buffer, HWND window);
void SetHistoryTitleStore(HistoryTitleStore store);

// The menu-visible state: 0 none, 1 a script menu, 2 a window's menu bar.
int MenuVisibleState();
void SetMenuVisibleState(int state);
