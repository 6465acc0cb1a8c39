/*
 * Puts lines at the end of the script's linked list, and asks the line builder for lines without
 * arguments or kept out of that list.
 */
#include "loader/line_list.h"

#include <string>

#include "core/script_context.h"
#include "loader/line_construction.h"
#include "loader/script_line.h"

void LinkLine(ScriptLine* line) {
    ScriptContext& script = Script();
    line->Predecessor = script.LastLine;
    line->Successor = nullptr;
    if (script.LastLine) script.LastLine->Successor = line; else script.FirstLine = line;
    script.LastLine = line;
    script.PendingErrorLine = line;
}

ExecResult AppendFixedLine(CommandId command, bool labelsMayPoint) {
    // FixedLineWithoutLabels travels in the argument count's place; there are no arguments either
    // way.
    return AppendLine(command, nullptr, labelsMayPoint ? 0 : FixedLineWithoutLabels, nullptr);
}

ExecResult MakeDetachedIfExpressionLine(const wchar_t* expression, size_t length, ScriptLine** made) {
    // The copy supplies the terminator that a pointer and length need not have.
    const std::wstring text(expression, length);
    const wchar_t* args[1] = {text.c_str()};
    return MakeDetachedLine(CmdIfExpression, args, 1, nullptr, made);
}
