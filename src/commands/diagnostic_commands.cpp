// ListLines, ListVars, ListHotkeys and KeyHistory: the main window's diagnostic views.
#include "commands/command_routines.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "gui/main_window.h"
#include "input/key_history.h"
#include "loader/script_line.h"

ExecResult ListLinesCommand(ScriptLine* line) {
    if (ArgLength(line, 0) == 0) {
        ShowDiagnosticView(ViewLines, false);
        return ExecResult::Ok;
    }
    const int word = ParseOnOff(ArgText(0));
    if (word != WordOn && word != WordOff) return ExecResult::Ok;
    ThreadState& thread = CurrentThread();
    // The ListLines line itself is not kept in the history.
    if (thread.ListLinesOn) ForgetNewestLineHistoryEntry();
    thread.ListLinesOn = word == WordOn;
    return ExecResult::Ok;
}

ExecResult ListVarsCommand(ScriptLine*) {
    ShowDiagnosticView(ViewVariables, false);
    return ExecResult::Ok;
}

ExecResult ListHotkeysCommand(ScriptLine*) {
    ShowDiagnosticView(ViewHotkeys, false);
    return ExecResult::Ok;
}

ExecResult KeyHistoryCommand(ScriptLine* line) {
    if (line->ArgCount && ArgLength(line, 0)) {
        // "KeyHistory N" sizes the history instead of showing it.
        const int64_t size = ArgToInteger(line, 0);
        ResizeKeyHistory(size < 0 ? 0 : size > KeyHistoryMaxSize ? KeyHistoryMaxSize : int(size));
        return ExecResult::Ok;
    }
    ShowDiagnosticView(ViewKeyHistory, false);
    return ExecResult::Ok;
}

// Opening the script in an editor has no effect here.
ExecResult EditCommand(ScriptLine*) { return ExecResult::Ok; }
