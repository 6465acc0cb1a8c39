// ClipWait and KeyWait, which wait with other threads running, and the command form of
// GetKeyState.
#include "commands/command_routines.h"

#include <windows.h>

#include <string>

#include "clipboard/clipboard.h"
#include "events/wait_condition.h"
#include "exec/prepare_args.h"
#include "expr/builtin_functions.h"
#include "expr/expr_token.h"
#include "keys/key_codes.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

constexpr size_t SavedArgChars = 16384;

// The wait's own copy of an argument: a thread that runs during the wait reuses the slots.
std::wstring SavedArg(const ScriptLine* line, int index) {
    // An argument longer than SavedArgChars is cut without an error, which bounds the copy.
    size_t length = ArgLength(line, index);
    if (length > SavedArgChars) length = SavedArgChars;
    return std::wstring(ArgText(index), length);
}

// Any other letter means the logical state, and so does the terminating zero that an empty
// argument supplies.
KeyStateMode ModeOf(wchar_t letter) {
    if (letter == L'P' || letter == L'p') return KeyStateMode::Physical;
    if (letter == L'T' || letter == L't') return KeyStateMode::Toggle;
    return KeyStateMode::Logical;
}

// A joystick that cannot be read has no button down.
bool JoystickButtonDown(const JoystickControl& control) {
    ExprToken value{};
    wchar_t scratch[ScratchBufferChars];
    ReadJoystickControl(control, value, scratch);
    return TokenToInteger(value) == 1;
}

}  // namespace

ExecResult ClipWaitCommand(ScriptLine* line) {
    SetErrorLevel(false);
    int64_t timeoutMs = -1;
    if (ArgLength(line, 0)) {
        timeoutMs = int64_t(ArgToFloat(line, 0) * 1000.0);
        // Zero, negative and sub-millisecond timeouts become half a second: 0.0005 gives 0.5,
        // truncates to 0 and ends as 500. The -1 above therefore reaches the wait only when no
        // timeout was given.
        if (timeoutMs < 1) timeoutMs = 500;
    }
    // Read before the wait and captured by value, so the condition does not depend on argument
    // slots that other threads may reuse.
    const bool anyFormat = ArgLength(line, 1) && ArgToInteger(line, 1) == 1;
    if (!WaitForCondition([anyFormat] { return ClipboardHasData(anyFormat); }, timeoutMs, line)) SetErrorLevel(true);
    return ExecResult::Ok;
}

ExecResult KeyWaitCommand(ScriptLine* line) {
    SetErrorLevel(false);
    const std::wstring name = SavedArg(line, 0);
    const std::wstring options = SavedArg(line, 1);
    const uint8_t vk = KeyNameToVirtualKey(name.c_str(), name.size());
    JoystickControl joystick;
    // The joystick name is parsed only when no key matched, and only buttons are accepted, since
    // an axis has no up or down to wait for. Any other name sets ErrorLevel without waiting.
    if (!vk && (!ParseJoystickControl(name.c_str(), name.size(), joystick) || joystick.Control != JoyControl::Button)) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    bool wantDown = false;
    KeyStateMode mode = KeyStateMode::Physical;
    int64_t timeoutMs = -1;
    for (size_t i = 0; i < options.size(); ++i) {
        switch (options[i]) {
            case L'D': case L'd': wantDown = true; break;
            case L'L': case L'l': mode = KeyStateMode::Logical; break;
            case L'T': case L't': {
                // The number runs to the next space or option letter.
                size_t end = i + 1;
                // For "DT0.5L" the scan stops at the L, the number is 0.5 and the timeout 500 ms.
                // Setting i to end - 1 lets the loop's increment land on the L, which is then read
                // as an option.
                while (end < options.size() && (iswdigit(options[end]) || options[end] == L'.' || options[end] == L'-'))
                    ++end;
                timeoutMs = int64_t(TextToFloat(options.substr(i + 1, end - i - 1)) * 1000.0);
                // A negative number becomes 0 so that it cannot be mistaken for the -1 that stands
                // for no T option.
                if (timeoutMs < 0) timeoutMs = 0;
                i = end - 1;
                break;
            }
            default: break;
        }
    }
    // Capturing by reference works because the wait finishes before these locals go away. The
    // joystick is read only when vk is zero, the one case in which it was filled in.
    auto holds = [&] {
        const bool down = vk ? KeyIsDown(vk, mode) : JoystickButtonDown(joystick);
        return down == wantDown;
    };
    if (!WaitForCondition(holds, timeoutMs, line)) SetErrorLevel(true);
    return ExecResult::Ok;
}

ExecResult GetKeyStateCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (!out) return ExecResult::Fail;
    const wchar_t* name = ArgText(1);
    const size_t length = ArgLength(line, 1);
    // Key names take precedence over joystick names, and the mode argument matters only for keys.
    if (const uint8_t vk = KeyNameToVirtualKey(name, length))
        return out->AssignText(KeyIsDown(vk, ModeOf(ArgText(2)[0])) ? L"D" : L"U");
    JoystickControl control;
    if (!ParseJoystickControl(name, length, control)) return out->AssignText();
    ExprToken value{};
    wchar_t scratch[ScratchBufferChars];
    ReadJoystickControl(control, value, scratch);
    // The returned text may point into number or scratch, so both buffers must stay in scope until
    // AssignText has run.
    wchar_t number[NumberTextChars];
    size_t valueLength = 0;
    const wchar_t* text = TokenText(value, number, &valueLength);
    return out->AssignText(text, ptrdiff_t(valueLength));
}
