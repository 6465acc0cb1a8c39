/*
 * Creates and runs the script's main window: a window, hidden at first, with a read-only edit
 * control for the diagnostic views, a menu bar, accelerators and the tray icon. CreateMainWindow
 * builds these and registers the clean-up steps for process exit. From then on MainWindowProc
 * takes the messages, offers them to the message monitors first, and passes menu commands to
 * HandleMenuCommand. Other modules plug in through g_links and the handler pointers; one that is
 * not set is skipped. g_mainHandle and g_mainAlive are separate, so the handle still identifies
 * the window while it is being destroyed.
 */
#include "gui/main_window.h"
#include "base/messages.h"

#include <shellapi.h>

#include <cwchar>
#include <string>

#include "core/error_report.h"
#include "core/exit.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "events/thread_state.h"
#include "gui/script_menus.h"
#include "gui/tray_icon.h"
#include "gui/tray_settings.h"
#include "hotkeys/hotkey_settings.h"
#include "names/labels.h"

namespace {

constexpr wchar_t MainClassName[] = L"Zorbin";
constexpr wchar_t SplashClassName[] = L"Zorbin2";
constexpr int EditControlId = 1;
constexpr size_t ViewBufferChars = 65536;
// The longest that the next clipboard viewer can hold up this window when a message is passed on.
constexpr UINT ClipboardForwardTimeoutMs = 2000;
constexpr UINT_PTR MsgBoxTimeoutTimerId = 0x5A52;
constexpr wchar_t ProductWebSite[] = L"https://www.zorbin.org/";


MainWindowHooks g_links;
IfExpressionEvaluator g_ifEvaluator = nullptr;
SplashWindowHandler g_splashHandler = nullptr;
HistoryTitleStore g_historyTitleStore = nullptr;
HWND g_mainHandle = nullptr;  // the main window's handle, kept for identity after destruction
bool g_mainAlive = false;     // cleared when its destruction starts
HWND g_edit = nullptr;
HMENU g_menuBar = nullptr;
HACCEL g_accelerators = nullptr;
HFONT g_editFont = nullptr;
HWND g_nextClipboardViewer = nullptr;
// Kept beside g_nextClipboardViewer because that is null both outside the chain and at its end.
bool g_inClipboardChain = false;
bool g_exitUnderWay = false;
UINT g_taskbarCreated = 0;
int g_currentView = ViewNone;
int g_menuVisible = 0;
bool g_repostingMenuCommand = false;

// The low byte is the major version: 6 for Vista, 5 for XP.
bool VistaOrLater() { return LOBYTE(LOWORD(GetVersion())) >= 6; }

// --- menu bar and accelerators ----------------------------------------------------------

struct MenuEntry {
    UINT Id;  // 0: a separator
    const wchar_t* Text;
};

// The part of a text after the tab is display only. The keys themselves work through
// MenuAccelerators, so a key must be changed in both places.
constexpr MenuEntry FileMenu[] = {
    {IdMenuReload, L"&Reload Script\tCtrl+R"},
    {IdMenuEdit, L"&Edit Script\tCtrl+E"},
    {IdMenuWindowSpy, L"&Window Spy"},
    {0, nullptr},
    {IdMenuPause, L"&Pause Script\tPause"},
    {IdMenuSuspend, L"&Suspend Hotkeys"},
    {0, nullptr},
    {IdMenuExit, L"E&xit (Terminate Script)"},
};
constexpr MenuEntry ViewMenu[] = {
    {IdViewLines, L"&Lines most recently executed\tCtrl+L"},
    {IdViewVariables, L"&Variables and their contents\tCtrl+V"},
    {IdViewHotkeys, L"&Hotkeys and their methods\tCtrl+H"},
    {IdViewKeyHistory, L"&Key history and script info\tCtrl+K"},
    {0, nullptr},
    {IdViewRefresh, L"&Refresh\tF5"},
};
constexpr MenuEntry HelpMenu[] = {
    {IdHelpUserManual, L"&User Manual\tF1"},
    {IdHelpWebSite, L"&Web Site"},
};

// The accelerator table of the menu (the executable carries no resources, so it is built
// here with the texts' keys).
constexpr ACCEL MenuAccelerators[] = {
    {FCONTROL | FVIRTKEY, 'R', IdMenuReload},
    {FCONTROL | FVIRTKEY, 'E', IdMenuEdit},
    {FVIRTKEY, VK_PAUSE, IdMenuPause},
    {FCONTROL | FVIRTKEY, 'L', IdViewLines},
    {FCONTROL | FVIRTKEY, 'V', IdViewVariables},
    {FCONTROL | FVIRTKEY, 'H', IdViewHotkeys},
    {FCONTROL | FVIRTKEY, 'K', IdViewKeyHistory},
    {FVIRTKEY, VK_F5, IdViewRefresh},
    {FVIRTKEY, VK_F1, IdHelpUserManual},
};

template <size_t N>
HMENU BuildPopup(const MenuEntry (&entries)[N]) {
    HMENU popup = CreatePopupMenu();
    if (!popup) return nullptr;
    for (const MenuEntry& entry : entries) {
        if (entry.Id) AppendMenuW(popup, MF_STRING, entry.Id, entry.Text);
        else AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    }
    return popup;
}

// Each popup belongs to the bar once it is appended, and the bar to the window it is given to, so
// neither is freed by hand.
HMENU BuildMenuBar() {
    HMENU bar = CreateMenu();
    if (!bar) return nullptr;
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(BuildPopup(FileMenu)), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(BuildPopup(ViewMenu)), L"&View");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(BuildPopup(HelpMenu)), L"&Help");
    return bar;
}

// --- programs started from the menus ----------------------------------------------------

// Starts `action` (with `params`) directly, falling back to the shell for what is not a
// program (a document, an address). No error is shown.
bool LaunchQuietly(const std::wstring& action, const std::wstring& params) {
    // CreateProcessW may write into its command line, so it gets the buffer of this local string.
    std::wstring commandLine = params.empty() ? action : action + L' ' + params;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }
    std::wstring file = action;
    // The quotes that a path with spaces needs on a command line are not wanted in lpFile.
    if (file.size() >= 2 && file.front() == L'"' && file.back() == L'"') file = file.substr(1, file.size() - 2);
    SHELLEXECUTEINFOW shell = {};
    shell.cbSize = sizeof(shell);
    shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    shell.lpFile = file.c_str();
    shell.lpParameters = params.empty() ? nullptr : params.c_str();
    shell.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&shell)) return false;
    // The shell may succeed without a process handle, for example when a running browser takes the
    // address.
    if (shell.hProcess) CloseHandle(shell.hProcess);
    return true;
}

// The install directory followed by `name`, or ExeDir (which ends in a backslash) followed
// by it when no install directory is registered.
std::wstring ProgramFilePath(const wchar_t* name) {
    wchar_t installDir[MAX_PATH] = {};
    ReadInstallDir(installDir, MAX_PATH);
    if (installDir[0]) return std::wstring(installDir) + L'\\' + name;
    return std::wstring(Script().ExeDir ? Script().ExeDir : L"") + name;
}

void LaunchHelp() {
    const std::wstring param = L'"' + ProgramFilePath(L"Zorbin.chm") + L'"';
    if (!LaunchQuietly(L"hh.exe", param)) MessageBoxW(nullptr, param.c_str(), MessageText(Msg::HelpLaunchFailed), MB_OK);
}

void LaunchWindowSpy() {
    const std::wstring path = ProgramFilePath(L"PL3_Spy.exe");
    if (!LaunchQuietly(L'"' + path + L'"', L""))
        MessageBoxW(nullptr, path.c_str(), MessageText(Msg::WindowSpyLaunchFailed), MB_OK);
}

void OpenWebSite() {
    if (LaunchQuietly(ProductWebSite, L"")) return;
    const std::wstring text = std::wstring(L"Could not open the web site ") + ProductWebSite + L" in the default browser.";
    ShowErrorBox(text.c_str());
}

// Pauses or resumes only the current script thread. The hook receives 1 for a pause and -1 for a
// resume, and the tray icon is refreshed after the flag has changed.
void TogglePause() {
    ThreadState& thread = CurrentThread();
    thread.IsPaused = !thread.IsPaused;
    if (g_links.AdjustPausedThreads) g_links.AdjustPausedThreads(thread.IsPaused ? 1 : -1);
    RefreshTrayIcon(false);
}

// --- messages -------------------------------------------------------------------------

bool CanInterruptNow() {
    // The hook's answer replaces the thread's own flag, which counts only while no hook is set.
    if (g_links.CanInterruptNow) return g_links.CanInterruptNow();
    return CurrentThread().Interruptible != 0;
}

void CALLBACK EndTimedOutDialog(HWND dialog, UINT, UINT_PTR timer, DWORD) {
    // A window timer keeps firing until it is killed, so it is stopped first. The time-out is
    // noted only when the current thread owns this box, as another thread may have started since
    // it was shown. EndDialog makes -2 the result of the box.
    KillTimer(dialog, timer);
    ThreadState& thread = CurrentThread();
    if (thread.OwnMsgBoxWindow == dialog) thread.LastMsgBoxTimedOut = 1;
    EndDialog(dialog, -2);
}

// Stops at the first window of the system's dialog class: FALSE ends the enumeration with the
// handle stored, TRUE goes on. The 16-character buffer cuts longer class names short, which cannot
// make them equal to the six characters sought.
BOOL CALLBACK FindDialogWindow(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (wcscmp(className, L"#32770") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// A message box of this thread is about to show (or has just been created): it is brought to
// the foreground and its time-out is armed.
void HandleDialogShown(LPARAM timeoutMs) {
    // The thread's windows are listed topmost first, so the newest dialog comes first.
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialogWindow, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    CurrentThread().OwnMsgBoxWindow = dialog;
    SetForegroundWindow(dialog);
    // Because the id is fixed, arming the same box again restarts its timer instead of adding a
    // second one.
    if (timeoutMs > 0) SetTimer(dialog, MsgBoxTimeoutTimerId, UINT(timeoutMs), EndTimedOutDialog);
}

void HandleTrayNotify(LPARAM mouseMessage) {
    // With a single click set, the double click that follows a click must not act twice.
    const bool singleClick = TrayMenu().ClicksToActivate == 1;
    switch (UINT(mouseMessage)) {
        case WM_LBUTTONDOWN:
            if (singleClick) RunTrayDefaultAction();
            break;
        case WM_LBUTTONDBLCLK:
            if (!singleClick) RunTrayDefaultAction();
            break;
        case WM_RBUTTONUP:
            ShowTrayMenu();
            break;
    }
}

void ForwardToNextViewer(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!g_nextClipboardViewer) return;
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(g_nextClipboardViewer, message, wParam, lParam, SMTO_ABORTIFHUNG, ClipboardForwardTimeoutMs,
                        &ignored);
}

// --- tear-down steps ----------------------------------------------------------------------

void DestroyForExit(int) {
    // Does nothing when the window was never made or is already going, as when its own WM_DESTROY
    // started the exit.
    if (!g_mainAlive || !IsWindow(g_mainHandle)) return;
    g_exitUnderWay = true;  // its WM_DESTROY must not start another exit
    SettleTrayForExit();
    DestroyWindow(g_mainHandle);
}

void RemoveTrayIconStep(int) { RemoveTrayIconAtExit(); }

void DestroyCustomTrayIconsStep(int) { SetCustomTrayIcon(nullptr, nullptr); }

void DeleteEditFontStep(int) {
    // WM_SETFONT leaves the font with its creator, so it is deleted here. Setting the pointer to
    // null lets a repeat do nothing.
    if (g_editFont) DeleteObject(g_editFont);
    g_editFont = nullptr;
}

void LeaveClipboardChainStep(int) {
    if (!g_inClipboardChain) return;
    ChangeClipboardChain(g_mainHandle, g_nextClipboardViewer);
    g_inClipboardChain = false;
}

HFONT CreateEditFont() {
    HDC screen = GetDC(nullptr);
    // Ten points in pixels, negative to mean character height without internal leading: at 96 dpi
    // 10 * 96 / 72 rounds to 13, at 144 dpi it is 20. 96 is used when there is no screen context.
    const int height = -MulDiv(10, screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96, 72);
    if (screen) ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                       VistaOrLater() ? L"Consolas" : L"Lucida Console");
}

bool ForegroundIsTaskbarOrNone() {
    HWND foreground = GetForegroundWindow();
    if (!foreground) return true;
    wchar_t className[32] = {};
    GetClassNameW(foreground, className, 32);
    return wcscmp(className, L"Shell_TrayWnd") == 0;
}

}  // namespace

void SetMainWindowHooks(const MainWindowHooks& hooks) { g_links = hooks; }
void SetIfExpressionEvaluator(IfExpressionEvaluator evaluator) { g_ifEvaluator = evaluator; }
void SetHistoryTitleStore(HistoryTitleStore store) { g_historyTitleStore = store; }

void SetSplashWindowHandler(SplashWindowHandler handler) { g_splashHandler = handler; }

int MenuVisibleState() { return g_menuVisible; }
void SetMenuVisibleState(int state) { g_menuVisible = state; }

HWND MainWindow() { return g_mainAlive ? g_mainHandle : nullptr; }
HWND MainEditControl() { return g_mainAlive ? g_edit : nullptr; }
HACCEL MainAccelerators() { return g_accelerators; }
HMENU MainMenuBar() { return g_menuBar; }

// Leaves an empty string on failure: a missing key or value, a value that is not text, or one too
// long for the buffer.
void ReadInstallDir(wchar_t* buffer, size_t room) {
    if (!buffer || room == 0) return;
    buffer[0] = L'\0';
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Zorbin", 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD type = 0;
    // One character is held back for the terminator: 260 characters of room offer 518 bytes to the
    // registry, so the index written at the end is at most 259.
    DWORD bytes = DWORD((room - 1) * sizeof(wchar_t));
    const LONG status =
        RegQueryValueExW(key, L"InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        buffer[0] = L'\0';
        return;
    }
    buffer[bytes / sizeof(wchar_t)] = L'\0';  // the stored value need not be terminated
}

// Each failure exit shows an error box and returns false before any exit step is registered.
bool CreateMainWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = ProgramIcon(IconMain, true);
    windowClass.hIconSm = ProgramIcon(IconMain, false);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A system colour as class brush is passed as its index plus one, so that index 0 does not
    // read as no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = MainClassName;
    if (!RegisterClassExW(&windowClass)) {
        ShowErrorBox(MessageText(Msg::WindowClassFailed));
        return false;
    }
    windowClass.lpszClassName = SplashClassName;
    if (!RegisterClassExW(&windowClass)) {
        ShowErrorBox(MessageText(Msg::WindowClassFailed));
        return false;
    }

    g_menuBar = BuildMenuBar();
    // Without a foreground window (or with only the taskbar there) a normal window could
    // take a taskbar button when it is first shown; a tool window does not.
    const bool toolWindow = ForegroundIsTaskbarOrNone();
    const wchar_t* title = Script().ScriptFullPath ? Script().ScriptFullPath : L"";
    // The address of g_mainHandle serves as a marker in the creation parameters: MainWindowProc
    // recognises it at WM_NCCREATE and stores the handle, so isMain already holds for WM_CREATE.
    HWND window = CreateWindowExW(toolWindow ? WS_EX_TOOLWINDOW : 0, MainClassName, title, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, g_menuBar,
                                  instance, &g_mainHandle);
    if (!window) {
        ShowErrorBox(MessageText(Msg::WindowCreationFailed));
        return false;
    }
    g_mainHandle = window;
    g_mainAlive = true;
    // Stays grey, because HandleMenuCommand has nothing to do for it.
    EnableMenuItem(g_menuBar, IdMenuEdit, MF_BYCOMMAND | MF_GRAYED);
    EnableViewMenuItems(false);

    // Created without a size; the WM_SIZE handler stretches it over the client area.
    g_edit = CreateWindowExW(0, L"edit", L"",
                             WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_LEFT | ES_MULTILINE | ES_READONLY,
                             0, 0, 0, 0, window, reinterpret_cast<HMENU>(INT_PTR(EditControlId)), instance, nullptr);
    SendMessageW(g_edit, EM_SETLIMITTEXT, 0, 0);
    g_editFont = CreateEditFont();
    if (g_editFont) SendMessageW(g_edit, WM_SETFONT, reinterpret_cast<WPARAM>(g_editFont), FALSE);
    // The first show call of a process may be taken as the start-up show state and ignored.
    ShowWindow(window, SW_HIDE);
    ShowWindow(window, SW_HIDE);
    if (toolWindow) {
        ShowWindow(window, SW_MINIMIZE);  // hides it again through WM_SIZE
        // The tool style was needed only for the first show. Without it the window can have a
        // normal taskbar button when it is opened later.
        SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_TOOLWINDOW));
    }

    // The system copies the table and does not write to the source, which is why the const can be
    // cast away.
    g_accelerators = CreateAcceleratorTableW(const_cast<ACCEL*>(MenuAccelerators),
                                             int(sizeof(MenuAccelerators) / sizeof(MenuAccelerators[0])));

    AddEndProcessStep(EndStage::MainWindow, DestroyForExit);
    AddEndProcessStep(EndStage::CleanupTrayIcon, RemoveTrayIconStep);
    AddEndProcessStep(EndStage::CleanupCustomTrayIcons, DestroyCustomTrayIconsStep);
    AddEndProcessStep(EndStage::CleanupEditFont, DeleteEditFontStep);
    AddEndProcessStep(EndStage::CleanupClipboardChain, LeaveClipboardChainStep);

    if (!NoTrayIconSetting()) AddTrayIcon();
    if (ClipboardWatchLabel()) {
        g_inClipboardChain = true;
        // The first WM_DRAWCLIPBOARD can arrive before this call returns; the next viewer is still
        // null then, so nothing is forwarded.
        g_nextClipboardViewer = SetClipboardViewer(window);
    }
    return true;
}

void EnableViewMenuItems(bool enable) {
    if (!g_menuBar) return;
    // Counts through the ids, so those from IdViewLines to IdViewKeyHistory must stay consecutive.
    for (UINT id = IdViewLines; id <= IdViewKeyHistory; ++id)
        EnableMenuItem(g_menuBar, id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void CheckSuspendMenuItem(bool checked) {
    if (g_menuBar) CheckMenuItem(g_menuBar, IdMenuSuspend, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// ViewNone asks for the view last chosen and ViewRefresh for the same one rendered anew; both fall
// back to ViewLines before any view was chosen. With g_currentView at ViewVariables, a refresh
// leaves it there and renders the variables again.
void ShowDiagnosticView(int view, bool fromMenu) {
    if (!MainWindow()) return;
    // A menu refresh of a view already chosen is let through even while MainWindowEnabled is off.
    // Other menu requests then only put a notice in the edit control and leave g_currentView as it
    // is.
    const bool refreshOfShownView = view == ViewRefresh && g_currentView != ViewNone;
    if (fromMenu && !Flags().MainWindowEnabled && !refreshOfShownView) {
        SetWindowTextW(g_edit, MessageText(Msg::MainWindowNotEnabled));
        return;
    }
    if (g_currentView == ViewNone && (view == ViewNone || view == ViewRefresh)) view = ViewLines;
    if (view != ViewNone && view != ViewRefresh) g_currentView = view;
    const int shown = g_currentView;

    // Static because 65536 characters take 128 KB, a lot for the stack. The text is rebuilt in
    // place on each call.
    static wchar_t text[ViewBufferChars];
    text[0] = L'\0';
    if (g_links.RenderView) g_links.RenderView(shown, text, ViewBufferChars);
    text[ViewBufferChars - 1] = L'\0';
    SetWindowTextW(g_edit, text);

    ShowWindow(g_mainHandle, IsIconic(g_mainHandle) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(g_mainHandle);
    // These two views open scrolled to the end of their text.
    if (shown == ViewLines || shown == ViewKeyHistory) {
        const LRESULT length = SendMessageW(g_edit, WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(g_edit, EM_SETSEL, WPARAM(length), LPARAM(length));
        SendMessageW(g_edit, EM_SCROLLCARET, 0, 0);
    }
}

bool HandleMenuCommand(UINT id, WPARAM wParam) {
    switch (id) {
        case IdTrayOpen:
            ShowDiagnosticView(ViewNone, true);
            return true;
        case IdTrayHelp:
        case IdHelpUserManual:
            LaunchHelp();
            return true;
        case IdTrayWindowSpy:
        case IdMenuWindowSpy:
            LaunchWindowSpy();
            return true;
        case IdTrayReload:
        case IdMenuReload:
            if (!RestartProgram(false)) ShowErrorBox(MessageText(Msg::ReloadFailed));
            return true;
        case IdTrayEdit:
        case IdMenuEdit:
            return true;  // the script is inside the executable: there is nothing to edit
        case IdTraySuspend:
        case IdMenuSuspend:
            if (g_links.ToggleSuspend) g_links.ToggleSuspend();
            return true;
        case IdTrayPause:
        case IdMenuPause:
            TogglePause();
            return true;
        case IdTrayExit:
        case IdMenuExit:
            RequestExit(ExitReason::Menu, false, 0);
            return true;
        case IdViewLines:
        case IdViewVariables:
        case IdViewHotkeys:
        case IdViewKeyHistory:
        case IdViewRefresh:
            // Maps by distance, so view ids and view numbers must be in the same order:
            // IdViewLines + 2 becomes ViewLines + 2.
            ShowDiagnosticView(int(id - IdViewLines) + ViewLines, true);
            return true;
        case IdHelpWebSite:
            OpenWebSite();
            return true;
    }
    if (IsScriptMenuItemId(id) && MainWindow()) {
        // Posted rather than run here, so the item starts from the message queue after this
        // handler has returned. wParam is passed on unchanged, with the id in lParam.
        PostMessageW(MainWindow(), MsgMenuCommand, wParam, LPARAM(id));
        return true;
    }
    return false;
}

// The window procedure of both classes. A message passes three stages before the main switch: the
// monitors see it raw and may end it with their own result, a wrapped instance request is
// unpacked, and a few messages of other windows are offered to the splash handler. Cases that act
// on the main window's own state, such as WM_SIZE and WM_CLOSE, break out for other windows, which
// then get the default handling.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!g_taskbarCreated) g_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    if (message == WM_NCCREATE) {
        // The handle is known here, before CreateWindowExW returns and before WM_CREATE.
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (create->lpCreateParams == &g_mainHandle) g_mainHandle = window;
    }
    const MainWindowHooks& links = g_links;
    LRESULT monitorResult = 0;
    if (links.OfferToMessageMonitors && links.OfferToMessageMonitors(window, message, wParam, lParam, &monitorResult))
        return monitorResult;
    // Another copy of the script, or a dialog of this one, posts its request wrapped in 0x44.
    if (message == MsgInstanceNotify) {
        // lParam is left alone, so a wrapped MsgDialogShown still brings its time-out.
        message = UINT(wParam);
        wParam = 0;
    }
    const bool isMain = window == g_mainHandle;
    if (!isMain && g_splashHandler) {
        switch (message) {
            case WM_SIZE:
            case WM_PAINT:
            case WM_ERASEBKGND:
            case WM_CTLCOLORSTATIC:
                if (g_splashHandler(window, message, wParam, lParam, &monitorResult)) return monitorResult;
                break;
        }
    }

    switch (message) {
        case WM_CREATE:
            return 0;

        case WM_DESTROY:
            if (!isMain) break;
            // Cleared before the exit is requested: MainWindow() is null from now on, and
            // DestroyForExit will not destroy the window a second time.
            g_mainAlive = false;
            if (!g_exitUnderWay) RequestExit(ExitReason::WindowDestroyed, true, 0);
            return 0;

        case WM_SIZE:
            if (!isMain) break;
            if (wParam == SIZE_MINIMIZED) ShowWindow(window, SW_HIDE);  // no taskbar button
            else MoveWindow(g_edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;

        case WM_SETFOCUS:
            if (!isMain) break;
            SetFocus(g_edit);
            return 0;

        case WM_CLOSE:
            if (!isMain) break;
            RequestExit(ExitReason::WindowClosed, false, 0);
            return 0;  // the OnExit routine cancelled the exit

        case WM_ENDSESSION:
            if (!wParam) break;
            RequestExit((DWORD(lParam) & ENDSESSION_LOGOFF) ? ExitReason::Logoff : ExitReason::Shutdown, false, 0);
            return 0;

        case WM_DRAWITEM:
        case WM_MEASUREITEM:
            break;

        case WM_COMMAND:
            if (HandleMenuCommand(LOWORD(wParam), wParam)) return 0;
            break;

        case WM_SYSCOMMAND:
            // The low four bits of the command are used by the system itself, so they are masked
            // off before comparing.
            if (isMain && ((wParam & 0xFFF0) == SC_CLOSE || (wParam & 0xFFF0) == SC_MINIMIZE)) {
                ShowWindow(window, SW_HIDE);  // the title-bar buttons only hide the window
                return 0;
            }
            break;

        case WM_TIMER:
            if (lParam) break;  // a timer with its own routine
            // A pump timer tick dispatched by a modal loop (a message box, a menu).
            if (!MenuVisibleState()) MessagePump(PumpProcessWaiting, PumpMode::NoBlock);
            return 0;

        case WM_ENTERMENULOOP:
            // Pause belongs to each script thread, so the check mark is set from the current one
            // whenever a menu loop starts.
            CheckMenuItem(g_menuBar, IdMenuPause,
                          MF_BYCOMMAND | (CurrentThread().IsPaused ? MF_CHECKED : MF_UNCHECKED));
            // A state that was set before the loop began is kept.
            if (!MenuVisibleState()) SetMenuVisibleState(2);
            return 0;

        case WM_EXITMENULOOP:
            SetMenuVisibleState(0);
            return 0;

        case WM_DRAWCLIPBOARD:
            // Only a note is posted, so the other viewers in the chain do not wait for the
            // script's reaction.
            if (ClipboardWatchLabel()) PostMessageW(g_mainHandle, MsgClipboardChange, 0, 0);
            ForwardToNextViewer(message, wParam, lParam);
            return 0;

        case WM_CHANGECBCHAIN:
            // wParam is the window leaving the chain and lParam the one after it. In the chain
            // this window, B, C, the departure of B sends (B, C) and C becomes the next viewer;
            // any other departure is passed along.
            if (reinterpret_cast<HWND>(wParam) == g_nextClipboardViewer) g_nextClipboardViewer = reinterpret_cast<HWND>(lParam);
            else ForwardToNextViewer(message, wParam, lParam);
            return 0;

        case WM_HOTKEY:
        case MsgHotkeyFired:
        case MsgHotstringEvent:
        case MsgClipboardChange:
            // Reached through another loop's dispatch: hand it to the pump as a thread message.
            PostMessageW(nullptr, message, wParam, lParam);
            // When the script cannot be interrupted, the message stays queued for a later pump
            // run.
            if (CanInterruptNow()) MessagePump(PumpProcessWaiting, PumpMode::NoBlock);
            return 0;

        case MsgMenuCommand:
            PostMessageW(g_mainHandle, message, wParam, lParam);
            // A pump that dispatches the message back here must not recurse without end.
            if (!g_repostingMenuCommand) {
                g_repostingMenuCommand = true;
                MessagePump(PumpProcessWaiting, PumpMode::NoBlock);
                g_repostingMenuCommand = false;
            }
            return 0;

        case MsgDialogShown:
            HandleDialogShown(lParam);
            return 0;

        case MsgTrayNotify:
            HandleTrayNotify(lParam);
            return 0;

        case MsgGetProcessId:
            return LRESULT(GetCurrentProcessId());

        case MsgExitReload:
            RequestExit(ExitReason::Reload, false, 0);
            return 0;

        case MsgExitReplaced:
            RequestExit(ExitReason::Single, false, 0);
            return 0;

        case MsgHistoryTitle: {
            if (g_historyTitleStore) g_historyTitleStore(reinterpret_cast<wchar_t*>(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        }

        case MsgEvaluateIf:
            // The index is checked against the expression list first. Out of range, or without an
            // evaluator, the answer is 0.
            if (wParam < HotkeyConfig().IfExpressions.size() && g_ifEvaluator) return g_ifEvaluator(wParam);
            return 0;
    }

    // A number registered at run time cannot be a case label, so it is compared here. The second
    // test is needed because a failed registration leaves 0, which is also WM_NULL.
    if (message == g_taskbarCreated && g_taskbarCreated) {
        // The taskbar was restarted: the icon comes back with the look it had.
        if (!NoTrayIconSetting()) {
            AddTrayIcon();
            RefreshTrayIcon(true);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
