// The commands that change the current thread's settings, and the environment commands.
// A setting changed here lasts as long as the thread; the auto-execute section's settings
// become every later thread's defaults.
#include <windows.h>

#include <string>
#include <string_view>

#include "base/messages.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "commands/command_routines.h"
#include "values/error_level.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

// Parses command arguments and stores the results in the ThreadState that CurrentThread returns,
// where later commands of that thread find them. Arg, SetFlag and SetDelay carry the shared rules
// for reading an argument and for leaving a field alone. Bad input is handled per command: some
// keep the old value, some fall back to a default, and the title match and encoding commands
// report a line error. The environment commands at the end work on the process environment instead
// and, apart from EnvGet, answer through ErrorLevel.
constexpr DWORD EnvUpdateTimeoutMs = 15000;
// Counts wchar_t units, including room for the terminating null.
constexpr DWORD EnvValueMaxChars = 32767;

// The view borrows the argument's text without copying it, so it must not outlive that text.
std::wstring_view Arg(const ScriptLine* line, int index) { return std::wstring_view(ArgText(index), ArgLength(line, index)); }

// Compares each pair of neighbouring characters: "20ms" is tried as "20", "0m" and "ms". Writing
// the bound as i + 1 < size keeps empty and one-character texts out of the loop, where size() - 1
// would wrap around for an empty one.
bool ContainsMs(std::wstring_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (WordEquals(text.substr(i, 2), L"ms")) return true;
    return false;
}

// "On" sets the flag, "Off" clears it; any other word leaves it.
void SetFlag(uint8_t& flag, std::wstring_view word) {
    int code = ParseOnOff(word);
    if (code == WordOn) flag = 1;
    else if (code == WordOff) flag = 0;
}

// An omitted argument keeps the current delay. The field comes in by reference, so the caller
// decides whether the normal or the Play delay is written.
void SetDelay(const ScriptLine* line, int index, int32_t& delay) {
    if (ArgLength(line, index)) delay = int32_t(ArgToInteger(line, index));
}

}  // namespace

// Time and line count exclude each other: whichever is set, the other becomes -1. A line count of
// 0 is replaced by 10.
ExecResult SetBatchLinesCommand(ScriptLine* line) {
    ThreadState& thread = CurrentThread();
    if (ContainsMs(Arg(line, 0))) {
        thread.BatchIntervalMs = int32_t(ArgToInteger(line, 0));
        thread.LinesPerBatch = -1;
    } else {
        thread.BatchIntervalMs = -1;
        thread.LinesPerBatch = ArgToInteger(line, 0);
        if (thread.LinesPerBatch == 0) thread.LinesPerBatch = 10;
    }
    return ExecResult::Ok;
}

ExecResult SetKeyDelayCommand(ScriptLine* line) {
    ThreadState& thread = CurrentThread();
    if (WordEquals(Arg(line, 2), L"Play")) {
        SetDelay(line, 0, thread.KeyDelayPlay);
        SetDelay(line, 1, thread.KeyHoldMsPlay);
    } else {
        SetDelay(line, 0, thread.KeyDelay);
        SetDelay(line, 1, thread.KeyHoldMs);
    }
    return ExecResult::Ok;
}

ExecResult SetMouseDelayCommand(ScriptLine* line) {
    ThreadState& thread = CurrentThread();
    // The conditional yields a reference to one of the two fields, so SetDelay writes straight
    // into the thread state.
    SetDelay(line, 0, WordEquals(Arg(line, 1), L"Play") ? thread.MouseDelayPlay : thread.MouseDelay);
    return ExecResult::Ok;
}

ExecResult SetWinDelayCommand(ScriptLine* line) {
    // Unlike SetDelay, this stores the converted number even when the argument is empty.
    CurrentThread().WinDelay = int32_t(ArgToInteger(line, 0));
    return ExecResult::Ok;
}

ExecResult SetControlDelayCommand(ScriptLine* line) {
    CurrentThread().ControlDelay = int32_t(ArgToInteger(line, 0));
    return ExecResult::Ok;
}

// One command serves two independent settings: the match mode, and whether window text is searched
// fast or slow. Changing one leaves the other, and an invalid word changes neither before the
// error is reported.
ExecResult SetTitleMatchModeCommand(ScriptLine* line) {
    ThreadState& thread = CurrentThread();
    switch (int mode = ParseTitleMatchMode(Arg(line, 0))) {
    case 1: case 2: case 3: case TitleMatchRegEx:
        thread.TitleMatchMode = mode;
        return ExecResult::Ok;
    case TitleMatchFast:
        thread.FastTitleSearch = 1;
        return ExecResult::Ok;
    case TitleMatchSlow:
        thread.FastTitleSearch = 0;
        return ExecResult::Ok;
    default:
        return ReportLineError(line, ThreadExitText(Msg::TitleMatchModeInvalid), ErrorKind::Error,
                               ArgText(0));
    }
}

// The type is matched by its beginning, so longer words that start with Float or Integer are
// accepted too.
ExecResult SetFormatCommand(ScriptLine* line) {
    ThreadState& thread = CurrentThread();
    const std::wstring_view type = Arg(line, 0);
    const std::wstring_view format = Arg(line, 1);
    if (WordStartsWith(type, L"Float")) {
        // A refused format leaves the current one.
        MakeFloatFormat(format, thread.NumberFormat.FloatFormat, FloatFormatCapacity);
    } else if (WordStartsWith(type, L"Integer")) {
        // Only the first letter counts. D is stored in upper case either way, but H keeps its
        // case: "hex" stores h and "Hex" stores H. Other letters leave the format as it was.
        if (!format.empty() && (format[0] == L'D' || format[0] == L'd')) thread.NumberFormat.IntegerFormat = L'D';
        else if (!format.empty() && (format[0] == L'H' || format[0] == L'h')) thread.NumberFormat.IntegerFormat = format[0];
    }
    return ExecResult::Ok;
}

ExecResult AutoTrimCommand(ScriptLine* line) {
    SetFlag(CurrentThread().AutoTrim, Arg(line, 0));
    return ExecResult::Ok;
}

ExecResult DetectHiddenWindowsCommand(ScriptLine* line) {
    SetFlag(CurrentThread().DetectHiddenWindows, Arg(line, 0));
    return ExecResult::Ok;
}

ExecResult DetectHiddenTextCommand(ScriptLine* line) {
    SetFlag(CurrentThread().DetectHiddenText, Arg(line, 0));
    return ExecResult::Ok;
}

ExecResult SetStoreCapslockModeCommand(ScriptLine* line) {
    SetFlag(CurrentThread().StoreCapslockMode, Arg(line, 0));
    return ExecResult::Ok;
}

ExecResult StringCaseSenseCommand(ScriptLine* line) {
    const int mode = ParseStringCaseSense(Arg(line, 0));
    // An unrecognised word does not keep the old mode; it resets it to 0.
    CurrentThread().CaseSenseMode = uint8_t(mode == CaseSenseInvalid ? 0 : mode);
    return ExecResult::Ok;
}

// Each target owns a bit in CoordModeBits: set means Screen, cleared means Relative. An omitted
// mode counts as Screen, and an unknown one leaves the bit alone.
ExecResult CoordModeCommand(ScriptLine* line) {
    ThreadState& thread = CurrentThread();
    const uint8_t bit = uint8_t(ParseCoordModeTarget(Arg(line, 0)));
    const std::wstring_view mode = Arg(line, 1);
    if (mode.empty() || WordEquals(mode, L"Screen")) thread.CoordModeBits |= bit;
    else if (WordEquals(mode, L"Relative")) thread.CoordModeBits &= uint8_t(~bit);
    return ExecResult::Ok;
}

ExecResult SendModeCommand(ScriptLine* line) {
    ThreadState& thread = CurrentThread();
    thread.SendMode = ParseSendMode(Arg(line, 0), thread.SendMode);
    return ExecResult::Ok;
}

ExecResult SetDefaultMouseSpeedCommand(ScriptLine* line) {
    const uint8_t speed = uint8_t(ArgToInteger(line, 0));
    // Speeds run from 0 to 100. A byte above that becomes 2; -1, for instance, turns into 255 in
    // the cast and so ends as 2.
    CurrentThread().DefaultMouseSpeed = speed > 100 ? 2 : speed;
    return ExecResult::Ok;
}

ExecResult FileEncodingCommand(ScriptLine* line) {
    const int32_t encoding = ParseFileEncoding(Arg(line, 0));
    if (encoding == EncodingInvalid)
        return ReportLineError(line, ThreadExitText(Msg::Param1Invalid), ErrorKind::Error,
                               ArgText(0));
    CurrentThread().FileEncoding = encoding;
    return ExecResult::Ok;
}

ExecResult EnvGetCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (!out) return ExecResult::Fail;
    // Static because 32767 wide characters take about 64 KB, a lot for the stack. The next call
    // overwrites it, so the value is assigned before returning.
    static wchar_t value[EnvValueMaxChars];
    DWORD length = GetEnvironmentVariableW(ArgText(1), value, EnvValueMaxChars);
    // When the value does not fit, Windows returns the size needed instead of the length copied.
    // Zero then yields an empty result, the same as for a variable that does not exist.
    if (length >= EnvValueMaxChars) length = 0;
    return out->AssignText(value, ptrdiff_t(length));
}

ExecResult EnvSetCommand(ScriptLine* line) {
    SetErrorLevel(!SetEnvironmentVariableW(ArgText(0), ArgText(1)));
    return ExecResult::Ok;
}

ExecResult EnvUpdateCommand(ScriptLine*) {
    DWORD_PTR answer = 0;
    // Tells top-level windows that the environment changed so they can reload it. The timeout
    // applies to each window in turn, so the whole broadcast can take longer than 15 seconds; hung
    // windows are skipped early.
    LRESULT sent = SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                                       SMTO_ABORTIFHUNG, EnvUpdateTimeoutMs, &answer);
    SetErrorLevel(sent == 0);
    return ExecResult::Ok;
}

ExecResult OutputDebugCommand(ScriptLine*) {
    OutputDebugStringW(ArgText(0));
    return ExecResult::Ok;
}
