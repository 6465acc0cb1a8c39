// The Count and While loops. The special loops (files, registry, file lines, parsing) have
// runners of their own with the same shape.
#include "exec/loop_runners.h"

#include <string_view>

#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/number_text.h"

bool RunLoopBody(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump, ExecResult& result) {
    ScriptLine* bodyJump;
    result = RunAction(line->Successor, holder, bodyJump);
    if (result != ExecResult::Ok && result != ExecResult::NextIteration) return true;
    if (bodyJump) {
        if (bodyJump == line) restart = true;
        else jump = bodyJump;
        result = ExecResult::Ok;
        return true;
    }
    return false;
}

bool WhileTextIsTrue(const wchar_t* text, size_t length) {
    std::wstring_view view(text, length);
    if (view.empty()) return false;
    if (view[0] >= L'1') return true;
    if (ClassifyNumber(view, ScriptNumber) == NotNumeric) return true;
    return TextToFloat(view) != 0.0;
}

ExecResult RunCountLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump) {
    restart = false;
    jump = nullptr;
    // Read before the body runs: its lines expand their own arguments into the same slots.
    bool infinite = line->ArgCount == 0;
    const int64_t count = infinite ? 0 : ArgToInteger(line, 0);
    // The legacy Repeat treats 0 as "for ever"; Loop 0 runs nothing.
    if (count == 0 && line->Command == CmdRepeat) infinite = true;
    for (;;) {
        if (!infinite && CurrentThread().LoopIndex > count) return ExecResult::Ok;
        ExecResult result;
        if (RunLoopBody(line, holder, restart, jump, result)) return result;
        ++CurrentThread().LoopIndex;
    }
}

ExecResult RunWhileLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump) {
    restart = false;
    jump = nullptr;
    for (;;) {
        ExecResult expanded = PrepareArgs(line);
        if (expanded != ExecResult::Ok) return expanded;
        if (!WhileTextIsTrue(ArgText(0), ArgLength(line, 0))) return ExecResult::Ok;
        ExecResult result;
        if (RunLoopBody(line, holder, restart, jump, result)) return result;
        ++CurrentThread().LoopIndex;
    }
}
