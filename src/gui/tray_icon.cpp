#include "gui/tray_icon.h"

#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <vector>

#include "core/script_context.h"
#include "events/thread_state.h"
#include "gui/main_window.h"

namespace {

constexpr size_t TipChars = 128;  // the record's tip field, terminator included

NOTIFYICONDATAW g_tray = {};  // hWnd is none while no icon is shown
HICON g_customSmall = nullptr;
HICON g_customLarge = nullptr;
bool g_frozen = false;
wchar_t g_customTip[TipChars] = {};
bool g_lastPaused = false;
bool g_lastSuspended = false;
SuspendedQuery g_suspendedQuery = nullptr;

bool XpOrLater() {
    const DWORD version = GetVersion();
    const DWORD major = LOBYTE(LOWORD(version));
    const DWORD minor = HIBYTE(LOWORD(version));
    return major > 5 || (major == 5 && minor >= 1);
}

// --- the program's icons --------------------------------------------------------------
// Executables built without a resource script have no icons of their own, so each icon is
// also drawn here: a rounded square in the state's colour with a white mark.

struct IconLook {
    int Number;
    COLORREF Fill;
    bool PauseBars;      // two bars instead of the letter
    const wchar_t* Mark;
};

constexpr IconLook IconLooks[] = {
    {IconMain, RGB(0x2E, 0x7D, 0x32), false, L"Z"},
    {IconNormal, RGB(0x2E, 0x7D, 0x32), false, L"Z"},
    {IconNormalBeforeXp, RGB(0x2E, 0x7D, 0x32), false, L"Z"},
    {IconSuspended, RGB(0xC6, 0x28, 0x28), false, L"S"},
    {IconSuspendedBeforeXp, RGB(0xC6, 0x28, 0x28), false, L"S"},
    {IconPaused, RGB(0xE6, 0x9A, 0x00), true, L""},
    {IconPausedSuspended, RGB(0xC6, 0x28, 0x28), true, L""},
};

const IconLook& LookOf(int number) {
    for (const IconLook& look : IconLooks)
        if (look.Number == number) return look;
    return IconLooks[0];
}

constexpr int MaxDrawnIconSize = 64;

HICON DrawProgramIcon(int number, int size) {
    const IconLook& look = LookOf(number);
    if (size > MaxDrawnIconSize) size = MaxDrawnIconSize;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!dc) return nullptr;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!color || !bits) {
        if (color) DeleteObject(color);
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, color);
    // The key colour marks the corners outside the rounded square; they become transparent.
    const COLORREF key = RGB(0xFF, 0x00, 0xFF);
    RECT all = {0, 0, size, size};
    HBRUSH keyBrush = CreateSolidBrush(key);
    FillRect(dc, &all, keyBrush);
    DeleteObject(keyBrush);
    HBRUSH fill = CreateSolidBrush(look.Fill);
    HPEN pen = CreatePen(PS_SOLID, 1, look.Fill);
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int round = size / 4;
    RoundRect(dc, 0, 0, size, size, round, round);
    if (look.PauseBars) {
        HBRUSH white = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
        const int barWidth = size / 5, top = size / 5, bottom = size - size / 5;
        RECT left = {size / 2 - barWidth - size / 10, top, size / 2 - size / 10, bottom};
        RECT right = {size / 2 + size / 10, top, size / 2 + size / 10 + barWidth, bottom};
        FillRect(dc, &left, white);
        FillRect(dc, &right, white);
        DeleteObject(white);
    } else {
        HFONT font = CreateFontW(-(size * 3 / 4), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                                 DEFAULT_PITCH | FF_SWISS, L"Arial");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
        DrawTextW(dc, look.Mark, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(fill);
    DeleteObject(pen);
    GdiFlush();

    // GDI leaves the alpha bytes at 0: make the square opaque and the corners transparent,
    // and build the matching mask (a set bit is transparent).
    const int maskRowBytes = ((size + 15) / 16) * 2;
    unsigned char maskBits[MaxDrawnIconSize * 8] = {};
    uint32_t* pixel = static_cast<uint32_t*>(bits);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint32_t& p = pixel[y * size + x];
            if ((p & 0x00FFFFFF) == 0x00FF00FF) {  // the key colour in the DIB's byte order
                p = 0;
                maskBits[y * maskRowBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            } else {
                p |= 0xFF000000u;
            }
        }
    }
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits);
    ICONINFO iconInfo = {};
    iconInfo.fIcon = TRUE;
    iconInfo.hbmColor = color;
    iconInfo.hbmMask = mask;
    HICON icon = mask ? CreateIconIndirect(&iconInfo) : nullptr;
    DeleteObject(color);
    if (mask) DeleteObject(mask);
    return icon;
}

struct CachedIcon {
    HICON Small;
    HICON Large;
};
CachedIcon g_icons[sizeof(IconLooks) / sizeof(IconLooks[0])] = {};

void FillTip(wchar_t* tip) {
    const wchar_t* name = Script().ScriptName;
    const wchar_t* text = g_customTip[0] ? g_customTip : (name && *name ? name : L"Zorbin");
    wcsncpy(tip, text, TipChars - 1);
    tip[TipChars - 1] = L'\0';
}

int NormalIconNumber() { return XpOrLater() ? IconNormal : IconNormalBeforeXp; }

// --- the tray's own thread ------------------------------------------------------------
// Shell_NotifyIconW returns only once the tray has handled the request. Wine's tray, with
// managed windows (its default) and no window manager, hides its own window when the last icon
// goes and waits 2 s for a window manager to confirm it; it handles every tray request on that
// same thread, so an add that comes meanwhile waits too. So the calls are made in order on a
// thread of their own, and start-up and the script never wait for them. Only the exit waits,
// and only until its removal has been handed to the tray: what the tray was handed it carries
// out after the process has ended.

struct TrayRequest {
    DWORD Message;  // NIM_ADD, NIM_MODIFY or NIM_DELETE
    NOTIFYICONDATAW Data;
    LONG Number;    // order of queuing, from 1
};

constexpr DWORD ExitHandoverLimitMs = 250;  // when the tray is stuck on an earlier request

CRITICAL_SECTION g_queueLock;
std::vector<TrayRequest> g_queue;
HANDLE g_wake = nullptr;     // auto-reset: requests are waiting
HANDLE g_taken = nullptr;    // auto-reset: the thread has taken a request
HANDLE g_thread = nullptr;
bool g_threadTried = false;
LONG g_lastQueued = 0;
volatile LONG g_lastTaken = 0;  // the number of the request the thread took last
volatile LONG g_lastDone = 0;   // ... and of the one it carried out last
volatile LONG g_addFailed = 0;  // neither adding nor (for a tray that kept it) modifying worked

void CarryOut(const TrayRequest& request) {
    NOTIFYICONDATAW data = request.Data;
    if (request.Message != NIM_ADD) {
        Shell_NotifyIconW(request.Message, &data);
        return;
    }
    // A TaskbarCreated broadcast from a taskbar that kept its icons: ours is still there.
    const bool shown = Shell_NotifyIconW(NIM_ADD, &data) || Shell_NotifyIconW(NIM_MODIFY, &data);
    InterlockedExchange(&g_addFailed, shown ? 0 : 1);
}

DWORD WINAPI TrayThread(void*) {
    for (;;) {
        WaitForSingleObject(g_wake, INFINITE);
        for (;;) {
            EnterCriticalSection(&g_queueLock);
            if (g_queue.empty()) {
                LeaveCriticalSection(&g_queueLock);
                break;
            }
            TrayRequest request = g_queue.front();
            g_queue.erase(g_queue.begin());
            LeaveCriticalSection(&g_queueLock);
            InterlockedExchange(&g_lastTaken, request.Number);
            SetEvent(g_taken);
            CarryOut(request);
            InterlockedExchange(&g_lastDone, request.Number);
            SetEvent(g_taken);
        }
    }
}

bool StartTrayThread() {
    if (g_threadTried) return g_thread != nullptr;
    g_threadTried = true;
    InitializeCriticalSection(&g_queueLock);
    g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // A small stack of its own, not the main thread's large reservation.
    if (g_wake && g_taken)
        g_thread = CreateThread(nullptr, 256 * 1024, TrayThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return g_thread != nullptr;
}

// Hands a request to the tray's thread; returns its number (0 when it was carried out here
// because the thread could not be started).
LONG QueueTrayRequest(DWORD message, const NOTIFYICONDATAW& data) {
    TrayRequest request = {message, data, 0};
    if (!StartTrayThread()) {
        CarryOut(request);
        return 0;
    }
    EnterCriticalSection(&g_queueLock);
    // Only the latest look matters: a change queued behind another replaces it.
    // A balloon is shown once, so it neither replaces nor is replaced by another change.
    if (message == NIM_MODIFY && !g_queue.empty() && g_queue.back().Message == NIM_MODIFY &&
        !(data.uFlags & NIF_INFO) && !(g_queue.back().Data.uFlags & NIF_INFO)) {
        g_queue.back().Data = data;
        request.Number = g_queue.back().Number;
    } else {
        request.Number = ++g_lastQueued;
        g_queue.push_back(request);
    }
    LeaveCriticalSection(&g_queueLock);
    SetEvent(g_wake);
    return request.Number;
}

// Waits until request `number` has been taken (or, with `done`, carried out), or `limitMs` passed.
void Await(LONG number, bool done, DWORD limitMs) {
    const DWORD start = GetTickCount();
    while (number > 0 && (done ? g_lastDone : g_lastTaken) < number) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= limitMs) return;
        WaitForSingleObject(g_taken, limitMs - waited);
    }
}

}  // namespace

HICON ProgramIcon(int number, bool large) {
    size_t slot = 0;
    while (slot < sizeof(IconLooks) / sizeof(IconLooks[0]) && IconLooks[slot].Number != number) ++slot;
    if (slot == sizeof(IconLooks) / sizeof(IconLooks[0])) slot = 0;
    CachedIcon& cached = g_icons[slot];
    HICON& icon = large ? cached.Large : cached.Small;
    if (icon) return icon;
    const int size = GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON);
    icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IconLooks[slot].Number),
                                         IMAGE_ICON, size, size, LR_SHARED));
    if (!icon) icon = DrawProgramIcon(IconLooks[slot].Number, size > 0 ? size : (large ? 32 : 16));
    return icon;
}

int TrayIconNumber(bool paused, bool suspended, bool hasCustomIcon, bool xpOrLater) {
    if (paused) return suspended ? IconPausedSuspended : IconPaused;
    if (suspended) return xpOrLater ? IconSuspended : IconSuspendedBeforeXp;
    if (hasCustomIcon) return IconMain;
    return xpOrLater ? IconNormal : IconNormalBeforeXp;
}

void SetSuspendedQuery(SuspendedQuery query) { g_suspendedQuery = query; }

bool ScriptSuspended() { return g_suspendedQuery && g_suspendedQuery(); }

void AddTrayIcon() {
    HWND main = MainWindow();
    if (!main) return;
    g_tray = {};
    g_tray.cbSize = NOTIFYICONDATAW_V2_SIZE;
    g_tray.hWnd = main;
    g_tray.uID = TrayIconId;
    g_tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    g_tray.uCallbackMessage = MsgTrayIcon;
    g_tray.hIcon = g_customSmall ? g_customSmall
                                 : ProgramIcon(Script().HasCustomIcon ? IconMain : NormalIconNumber(), false);
    FillTip(g_tray.szTip);
    QueueTrayRequest(NIM_ADD, g_tray);
}

void RefreshTrayIcon(bool force) {
    if (!g_tray.hWnd) return;
    const bool paused = CurrentThread().IsPaused != 0;
    const bool suspended = ScriptSuspended();
    if (!force && (g_frozen || (paused == g_lastPaused && suspended == g_lastSuspended))) return;
    HICON icon = ProgramIcon(TrayIconNumber(paused, suspended, Script().HasCustomIcon, XpOrLater()), false);
    // A frozen custom icon stays through Pause and Suspend; an unfrozen one gives way to them.
    if (g_customSmall && (g_frozen || !(paused || suspended))) icon = g_customSmall;
    g_tray.hIcon = icon;
    QueueTrayRequest(NIM_MODIFY, g_tray);
    g_lastPaused = paused;
    g_lastSuspended = suspended;
}

void RemoveTrayIcon() {
    if (!g_tray.hWnd) return;
    QueueTrayRequest(NIM_DELETE, g_tray);
    g_tray.hWnd = nullptr;
}

void SettleTrayForExit() {
    if (!g_thread) return;
    // What the tray was not handed yet no longer matters (an add not handed over leaves no
    // icon behind); a request it is working on must be answered before the window goes, or
    // an add answered later would leave the icon of a window that is gone.
    EnterCriticalSection(&g_queueLock);
    g_queue.clear();
    LeaveCriticalSection(&g_queueLock);
    Await(g_lastTaken, true, ExitHandoverLimitMs);
}

void RemoveTrayIconAtExit() {
    if (!g_tray.hWnd) return;
    const NOTIFYICONDATAW data = g_tray;
    g_tray.hWnd = nullptr;
    if (g_thread && g_lastTaken == 0) return;  // the add was never handed over: no icon
    Await(QueueTrayRequest(NIM_DELETE, data), false, ExitHandoverLimitMs);
}

void ShowTrayBalloon(const wchar_t* title, const wchar_t* text, UINT timeoutMs, DWORD flags) {
    if (!g_tray.hWnd) return;
    NOTIFYICONDATAW data = g_tray;
    data.uFlags = NIF_INFO;
    wcsncpy(data.szInfoTitle, title ? title : L"", 63);
    data.szInfoTitle[63] = L'\0';
    wcsncpy(data.szInfo, text ? text : L"", 255);
    data.szInfo[255] = L'\0';
    data.uTimeout = timeoutMs;
    data.dwInfoFlags = flags;
    QueueTrayRequest(NIM_MODIFY, data);
}

bool TrayIconShown() { return g_tray.hWnd != nullptr && !g_addFailed; }

void SetCustomTrayIcon(HICON small, HICON large) {
    if (g_customSmall && g_customSmall != small) DestroyIcon(g_customSmall);
    if (g_customLarge && g_customLarge != large) DestroyIcon(g_customLarge);
    g_customSmall = small;
    g_customLarge = large;
}

HICON CustomTrayIcon(bool large) { return large ? g_customLarge : g_customSmall; }

void SetTrayIconFrozen(bool frozen) { g_frozen = frozen; }

bool TrayIconFrozen() { return g_frozen; }

void SetCustomTrayTip(const wchar_t* tip) {
    if (!tip) tip = L"";
    wcsncpy(g_customTip, tip, TipChars - 1);
    g_customTip[TipChars - 1] = L'\0';
    if (!g_tray.hWnd) return;
    FillTip(g_tray.szTip);
    QueueTrayRequest(NIM_MODIFY, g_tray);
}

const wchar_t* CustomTrayTip() { return g_customTip; }

void AppendStandardTrayItems(HMENU menu) {
    if (Flags().MainWindowEnabled) AppendMenuW(menu, MF_STRING, IdTrayOpen, L"&Open");
    AppendMenuW(menu, MF_STRING, IdTraySuspend, L"&Suspend Hotkeys");
    AppendMenuW(menu, MF_STRING, IdTrayPause, L"&Pause Script");
    AppendMenuW(menu, MF_STRING, IdTrayExit, L"E&xit");
}
