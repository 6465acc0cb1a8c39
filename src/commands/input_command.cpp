// Input: what the user types, collected into a variable until an end key, a match, a
// length limit, a time-out or a newer Input.
#include "commands/command_routines.h"

#include <windows.h>

#include "exec/prepare_args.h"
#include "input/input_collector.h"
#include "input/input_options.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/script_var.h"

ExecResult InputCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (!out) {
        // Without a variable: only ends the Input in progress.
        SetErrorLevel(!CancelInput());
        return ExecResult::Ok;
    }
    // Everything is read from the argument slots now: threads that run during the wait reuse them.
    const InputOptions options = ParseInputOptions(ArgText(1), ArgLength(line, 1));
    EndKeys endKeys;
    ParseEndKeys(ArgText(2), ArgLength(line, 2), GetKeyboardLayout(0), endKeys);
    std::vector<std::wstring> phrases = ParseMatchList(ArgText(3), ArgLength(line, 3));

    const InputResult result = CollectInput(options, endKeys, std::move(phrases), line);
    std::wstring reason;
    switch (result.End) {
        case InputEnd::Timeout: reason = L"Timeout"; break;
        case InputEnd::Match: reason = L"Match"; break;
        case InputEnd::EndKey: reason = L"EndKey:" + result.EndKeyName; break;
        case InputEnd::Max: reason = L"Max"; break;
        default: reason = L"NewInput"; break;
    }
    if (ScriptVar* errorLevel = ErrorLevelVar()) ZRB_TRY(errorLevel->AssignText(reason.c_str(), ptrdiff_t(reason.size())));
    return out->AssignText(result.Text.c_str(), ptrdiff_t(result.Text.size()));
}
