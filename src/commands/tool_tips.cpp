/*
 * Shows, updates and removes numbered tooltip windows, and hands tray balloon requests to
 * ShowTrayBalloon. ToolTipCommand picks a handle from g_tips, creates the window on first use and
 * reuses it later, then places it at the requested spot or beside the pointer. Creating the first
 * tip also registers the exit step that destroys those still open.
 */
#include "commands/command_routines.h"
#include "commands/splash_windows.h"

#include <windows.h>
#include <commctrl.h>

#include "base/messages.h"
#include "core/error_report.h"
#include "core/exit.h"
#include "events/thread_state.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "gui/main_window.h"
#include "gui/tray_icon.h"
#include "loader/script_line.h"
#include "values/number_text.h"

namespace {

constexpr int MaxToolTips = 20;
constexpr int PointerOffset = 16;
constexpr int PointerClearance = 3;
constexpr uint8_t CoordToolTipBit = 4;

// Slot n - 1 holds tip number n, null when there is none. A handle can outlive its window, so it
// is checked with IsWindow before use.
HWND g_tips[MaxToolTips] = {};

void DestroyToolTipsStep(int) {
    for (HWND& tip : g_tips) {
        if (tip && IsWindow(tip)) DestroyWindow(tip);
        tip = nullptr;
    }
}

// Tracking with absolute coordinates puts the tip exactly where TTM_TRACKPOSITION says. The window
// and the zero uId identify the tool, so add, update and activate must be given the same pair.
TTTOOLINFOW ToolInfo(const wchar_t* text) {
    TTTOOLINFOW info = {};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = MainWindow();
    info.lpszText = const_cast<wchar_t*>(text);
    return info;
}

}  // namespace

ExecResult ToolTipCommand(ScriptLine* line) {
    int which = 1;
    if (ArgLength(line, 3)) {
        const int64_t number = ArgToInteger(line, 3);
        // The range is tested on the 64-bit value, before narrowing to int could wrap it.
        if (number < 1 || number > MaxToolTips)
            return ReportThreadError(line, Msg::ToolTipNumberInvalid);
        which = int(number);
    }
    HWND& tip = g_tips[which - 1];
    if (tip && !IsWindow(tip)) tip = nullptr;
    const wchar_t* text = ArgText(0);
    if (!*text) {
        if (tip) DestroyWindow(tip);
        tip = nullptr;
        return ExecResult::Ok;
    }

    POINT cursor = {};
    GetCursorPos(&cursor);
    const bool haveX = ArgLength(line, 1) != 0, haveY = ArgLength(line, 2) != 0;
    POINT at = {cursor.x + PointerOffset, cursor.y + PointerOffset};
    if (haveX || haveY) {
        // Given coordinates count from the screen's corner when the bit is set, otherwise from the
        // foreground window's: X of 10 with a left edge of 200 gives 210. An omitted axis stays
        // relative to the pointer.
        POINT origin = {0, 0};
        if (!(CurrentThread().CoordModeBits & CoordToolTipBit)) {
            RECT foreground;
            HWND window = GetForegroundWindow();
            if (!window || !GetWindowRect(window, &foreground)) return ExecResult::Ok;
            origin = {foreground.left, foreground.top};
        }
        if (haveX) at.x = int(ArgToInteger(line, 1)) + origin.x;
        if (haveY) at.y = int(ArgToInteger(line, 2)) + origin.y;
    }

    TTTOOLINFOW info = ToolInfo(text);
    if (!tip) {
        static bool cleanupAdded = false;
        if (!cleanupAdded) {
            cleanupAdded = true;
            AddEndProcessStep(EndStage::CleanupToolTips, DestroyToolTipsStep);
        }
        EnsureCommonControls();
        tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
        if (!tip) return ExecResult::Ok;
        SendMessageW(tip, TTM_ADDTOOLW, 0, LPARAM(&info));
        // Long texts wrap at the screen's width instead of running off it.
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, LPARAM(GetSystemMetrics(SM_CXSCREEN)));
    } else {
        SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, LPARAM(&info));
    }

    // Measure the tip where it will show, then keep it inside the work area, and off the
    // pointer when it follows the pointer.
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, LPARAM(&info));
    RECT rect;
    GetWindowRect(tip, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (at.x + width > work.right) at.x = work.right - width;
    if (at.y + height > work.bottom) at.y = work.bottom - height;
    // Left and top are tested last, so a tip larger than the work area keeps its beginning
    // visible.
    if (at.x < work.left) at.x = work.left;
    if (at.y < work.top) at.y = work.top;
    // Clamping can push the tip back over the pointer. With the pointer at x 1910, a width of 100
    // and a work area ending at 1920, at.x goes from 1926 to 1820; if the heights overlap too, it
    // moves on to 1807.
    if (!haveX && !haveY && cursor.x >= at.x && cursor.x < at.x + width && cursor.y >= at.y &&
        cursor.y < at.y + height) {
        at.x = cursor.x - width - PointerClearance;
        at.y = cursor.y - height - PointerClearance;
    }
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, LPARAM(&info));
    return ExecResult::Ok;
}

ExecResult TrayTipCommand(ScriptLine* line) {
    const UINT timeoutMs = UINT(ArgToInteger(line, 2) * 1000);
    ShowTrayBalloon(ArgText(0), ArgText(1), timeoutMs, DWORD(ArgToInteger(line, 3)));
    return ExecResult::Ok;
}
