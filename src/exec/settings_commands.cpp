// The commands that change the current thread's settings, and the environment commands.
// A setting changed here lasts as long as the thread; the auto-execute section's settings
// become every later thread's defaults.
#include <windows.h>

#include <string>
#include <string_view>

#include "core/error_report.h"
#include "events/thread_state.h"
#include "exec/command_routines.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

constexpr DWORD EnvUpdateTimeoutMs = 15000;
// This counts characters with the terminator, so the longest value that fits is 32766 characters.
constexpr DWORD EnvValueMaxChars = 32767;

// The view points into the argument slots without copying, so it holds only until another line's
// arguments are expanded. An index past the line's arguments gives an empty view.
std::wstring_view Arg(const ScriptLine* line, int index) { return std::wstring_view(ArgText(index), ArgLength(line, index)); }

bool ContainsMs(std::wstring_view text) {
    // Testing i + 1 against the size keeps an empty text out of the loop, where size() - 1 would
    // wrap round to a huge number. In "10ms" the match comes at i = 2.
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

// ArgLength is 0 for a blank or omitted parameter, and the delay then keeps its value. Without
// this test ArgToInteger would turn an omitted one into a delay of 0. A written "0" has length 1
// and is stored.
void SetDelay(const ScriptLine* line, int index, int32_t& delay) {
    if (ArgLength(line, index)) delay = int32_t(ArgToInteger(line, index));
}

ExecResult SetFormat(const ScriptLine* line, ThreadState& thread) {
    const std::wstring_view type = Arg(line, 0);
    const std::wstring_view format = Arg(line, 1);
    if (WordStartsWith(type, L"Float")) {
        // A refused format leaves the current one.
        MakeFloatFormat(format, thread.NumberFormat.FloatFormat, FloatFormatCapacity);
    } else if (WordStartsWith(type, L"Integer")) {
        // Only the first letter counts. D is stored as a capital either way, while H keeps its
        // case, so "hex" stores h and "Hex" stores H.
        if (!format.empty() && (format[0] == L'D' || format[0] == L'd')) thread.NumberFormat.IntegerFormat = L'D';
        else if (!format.empty() && (format[0] == L'H' || format[0] == L'h')) thread.NumberFormat.IntegerFormat = format[0];
    }
    return Ok;
}

ExecResult EnvGet(const ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (!out) return Fail;
    static wchar_t value[EnvValueMaxChars];
    DWORD length = GetEnvironmentVariableW(ArgText(1), value, EnvValueMaxChars);
    // The API returns the length without terminator when the value fits, the size it needs when it
    // does not, and 0 on failure. Both a missing variable and an oversized value therefore assign
    // an empty text.
    if (length >= EnvValueMaxChars) length = 0;
    return out->AssignText(value, ptrdiff_t(length));
}

}  // namespace

// Reads the slots that PrepareArgs filled, so the line's arguments must be expanded before this
// runs.
ExecResult SettingsCommand(ScriptLine* line) {
    ThreadState& thread = CurrentThread();
    const std::wstring_view first = Arg(line, 0);

    switch (line->Command) {
    case CmdSetBatchLines:
        // The interval and the line count exclude each other, and -1 marks the one not in use. A
        // plain 50 gives interval -1 and 50 lines, while 0 or an omitted parameter gives 10 lines.
        if (ContainsMs(first)) {
            thread.BatchIntervalMs = int32_t(ArgToInteger(line, 0));
            thread.LinesPerBatch = -1;
        } else {
            thread.BatchIntervalMs = -1;
            thread.LinesPerBatch = ArgToInteger(line, 0);
            if (thread.LinesPerBatch == 0) thread.LinesPerBatch = 10;
        }
        return Ok;

    case CmdSetKeyDelay:
        if (WordEquals(Arg(line, 2), L"Play")) {
            SetDelay(line, 0, thread.KeyDelayPlay);
            SetDelay(line, 1, thread.KeyHoldMsPlay);
        } else {
            SetDelay(line, 0, thread.KeyDelay);
            SetDelay(line, 1, thread.KeyHoldMs);
        }
        return Ok;

    case CmdSetMouseDelay:
        // Both operands are int32_t fields, so the conditional yields the field itself and
        // SetDelay writes through it.
        SetDelay(line, 0, WordEquals(Arg(line, 1), L"Play") ? thread.MouseDelayPlay : thread.MouseDelay);
        return Ok;

    case CmdSetWinDelay:
        // Unlike SetDelay, this stores the number unconditionally, so an omitted parameter sets 0.
        thread.WinDelay = int32_t(ArgToInteger(line, 0));
        return Ok;

    case CmdSetControlDelay:
        thread.ControlDelay = int32_t(ArgToInteger(line, 0));
        return Ok;

    case CmdSetTitleMatchMode:
        switch (int mode = ParseTitleMatchMode(first)) {
        case 1: case 2: case 3: case TitleMatchRegEx:
            thread.TitleMatchMode = mode;
            return Ok;
        // Search speed is a separate field from the match mode, so Fast and Slow leave the chosen
        // mode as it was.
        case TitleMatchFast:
            thread.FastTitleSearch = 1;
            return Ok;
        case TitleMatchSlow:
            thread.FastTitleSearch = 0;
            return Ok;
        default:
            return ReportLineError(line, L"Requires 1/2/3/Slow/Fast  The current thread will exit.", ErrorKind::Error,
                                   ArgText(0));
        }

    case CmdSetFormat:
        return SetFormat(line, thread);

    case CmdAutoTrim:
        SetFlag(thread.AutoTrim, first);
        return Ok;
    case CmdDetectHiddenWindows:
        SetFlag(thread.DetectHiddenWindows, first);
        return Ok;
    case CmdDetectHiddenText:
        SetFlag(thread.DetectHiddenText, first);
        return Ok;
    case CmdSetStoreCapslockMode:
        SetFlag(thread.StoreCapslockMode, first);
        return Ok;

    case CmdStringCaseSense: {
        int mode = ParseStringCaseSense(first);
        thread.CaseSenseMode = uint8_t(mode == CaseSenseInvalid ? 0 : mode);
        return Ok;
    }

    case CmdCoordMode: {
        const uint8_t bit = uint8_t(ParseCoordModeTarget(first));
        const std::wstring_view mode = Arg(line, 1);
        // An omitted mode counts as Screen, and an unknown word changes nothing. With bits 0101
        // and target bit 0010, Screen gives 0111 and Relative gives 0101 again.
        if (mode.empty() || WordEquals(mode, L"Screen")) thread.CoordModeBits |= bit;
        else if (WordEquals(mode, L"Relative")) thread.CoordModeBits &= uint8_t(~bit);
        return Ok;
    }

    case CmdSendMode:
        thread.SendMode = ParseSendMode(first, thread.SendMode);
        return Ok;

    case CmdSetDefaultMouseSpeed: {
        const uint8_t speed = uint8_t(ArgToInteger(line, 0));
        thread.DefaultMouseSpeed = speed > 100 ? 2 : speed;
        return Ok;
    }

    case CmdFileEncoding: {
        const int32_t encoding = ParseFileEncoding(first);
        // Checked before storing, so a refused name leaves the thread's encoding as it was.
        if (encoding == EncodingInvalid)
            return ReportLineError(line, L"Parameter #1 invalid  The current thread will exit.", ErrorKind::Error,
                                   ArgText(0));
        thread.FileEncoding = encoding;
        return Ok;
    }

    case CmdEnvGet:
        return EnvGet(line);

    case CmdEnvSet:
        // The API returns nonzero on success, hence the negation. An omitted value arrives as an
        // empty text rather than null, which would delete the variable.
        SetErrorLevel(!SetEnvironmentVariableW(ArgText(0), ArgText(1)));
        return Ok;

    case CmdEnvUpdate: {
        DWORD_PTR answer = 0;
        // With a broadcast the timeout applies to each top-level window in turn, so the total wait
        // can exceed 15 seconds. Windows already known to hang are not waited for.
        LRESULT sent = SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                                           SMTO_ABORTIFHUNG, EnvUpdateTimeoutMs, &answer);
        SetErrorLevel(sent == 0);
        return Ok;
    }

    case CmdOutputDebug:
        OutputDebugStringW(ArgText(0));
        return Ok;

    default:
        return Fail;
    }
}
