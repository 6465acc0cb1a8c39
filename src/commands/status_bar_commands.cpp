// StatusBarGetText and StatusBarWait: a part of another program's status bar, read through
// a buffer in that program's memory.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "events/message_pump.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"
#include "windows/command_support.h"
#include "commands/command_routines.h"
#include "windows/control_locate.h"

namespace {

constexpr size_t RemoteBytes = 64 * 1024;
constexpr size_t MaxBarTextChars = 4095;

// The part's text, or false when it could not be read.
bool ReadPart(HWND bar, RemoteBuffer& remote, int part, std::wstring& text) {
    DWORD_PTR reply = 0;
    if (!SendTimeout(bar, SB_GETTEXTLENGTHW, WPARAM(part), 0, reply)) return false;
    const size_t length = LOWORD(reply);
    // The remote buffer's 64 KB hold 32768 characters, so 32767 plus the terminator is the longest
    // text that fits.
    if (length >= 32768) return false;
    if (!SendTimeout(bar, SB_GETTEXTW, WPARAM(part), reinterpret_cast<LPARAM>(remote.Address()), reply)) return false;
    text.assign(length + 1, L'\0');
    // The terminator is copied along with the text, and the resize below drops it again.
    if (!remote.Read(0, text.data(), (length + 1) * sizeof(wchar_t))) {
        text.clear();
        return false;
    }
    text.resize(length);
    return true;
}

}  // namespace

namespace {

enum class StatusBarWaits : bool { No, Yes };

// StatusBarGetText reads a part of a window's status bar; StatusBarWait waits for a text in it.
ExecResult StatusBar(ScriptLine* line, StatusBarWaits waits) {
    const bool wait = waits == StatusBarWaits::Yes;
    ScriptVar* out = wait ? nullptr : ArgVariable(0);
    if (out && AssignOutput(out, L"") != ExecResult::Ok) return ExecResult::Fail;
    // Failure is the preset result: every early return below reports Ok to the script and leaves
    // this value standing, 2 for the wait and 1 for the single read. Only a success or a timeout
    // overwrites it.
    AssignErrorLevelText(wait ? L"2" : L"1");
    const int partArg = wait ? 2 : 1;
    int part = ArgIsEmpty(partArg) ? 1 : int(ArgInteger(partArg));
    // Parts count from 1 for the script, and an empty or smaller number means the first; the
    // window message counts from 0, hence the part - 1 further down.
    if (part < 1) part = 1;
    // Copies: other threads may run during the wait and reuse the argument slots.
    std::wstring barText = wait ? std::wstring(ArgText(0)) : std::wstring();
    if (barText.size() > MaxBarTextChars) barText.resize(MaxBarTextChars);
    // A negative value means no time limit, both as the default and when the script passes a
    // negative number.
    int64_t timeoutMs = -1;
    int interval = 50;
    if (wait) {
        if (!ArgIsEmpty(1)) {
            // Seconds become whole milliseconds, so 2.5 gives 2500. Zero, or a fraction too small
            // to reach one millisecond, becomes half a second instead of an immediate timeout.
            timeoutMs = int64_t(TextToFloat(ArgText(1)) * 1000.0);
            if (timeoutMs == 0) timeoutMs = 500;
        }
        if (!ArgIsEmpty(5) && ArgInteger(5) >= 1) interval = int(ArgInteger(5));
    }
    HWND window = wait ? TargetWindow(TextsAt(3, 4, 6, 7)) : TargetWindow(TextsAt(2, 3, 4, 5));
    HWND bar = window ? LocateControl(window, L"msctls_statusbar321", CurrentThread()) : nullptr;
    if (!bar) return ExecResult::Ok;
    DWORD_PTR parts = 0;
    if (!SendTimeout(bar, SB_GETPARTS, 0, 0, parts) || int(parts) < part) return ExecResult::Ok;
    RemoteBuffer remote(bar, RemoteBytes);
    if (!remote.Valid()) return ExecResult::Ok;
    const DWORD start = GetTickCount();
    // The match settings are copied once, so threads that run during the pump below cannot change
    // how this wait compares titles.
    ThreadState settings = CurrentThread();
    for (;;) {
        std::wstring text;
        const bool read = ReadPart(bar, remote, part - 1, text);
        if (!wait) {
            // The output is assigned even when the read failed, in which case the text is empty
            // and ErrorLevel keeps its 1.
            if (AssignOutput(out, text) != ExecResult::Ok) return ExecResult::Fail;
            if (read) AssignErrorLevelText(L"0");
            return ExecResult::Ok;
        }
        if (!read) return ExecResult::Ok;
        if (TitleMatches(text, barText, settings)) {
            AssignErrorLevelText(L"0");
            return ExecResult::Ok;
        }
        if (!IsWindow(window)) return ExecResult::Ok;
        // The unsigned subtraction stays right when the tick count wraps. With a timeout of 500
        // the wait ends once 495 ms have passed, since 495 + 6 exceeds 500. The test follows the
        // comparison, so the text is checked at least once however short the timeout is.
        if (timeoutMs >= 0 && int64_t(DWORD(GetTickCount() - start)) + 6 > timeoutMs) {
            AssignErrorLevelText(L"1");
            return ExecResult::Ok;
        }
        MessagePump(interval, PumpMode::Wait);
    }
}

}  // namespace

ExecResult StatusBarGetTextCommand(ScriptLine* line) { return StatusBar(line, StatusBarWaits::No); }
ExecResult StatusBarWaitCommand(ScriptLine* line) { return StatusBar(line, StatusBarWaits::Yes); }
