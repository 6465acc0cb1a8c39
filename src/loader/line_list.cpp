#include "loader/line_list.h"

#include <cstring>
#include <new>
#include <cwchar>
#include <string>

#include "core/arena.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/labels.h"
#include "loader/script_line.h"

ExecResult AppendRawLine(CommandId command, const wchar_t* const* argTexts, int argCount, ScriptLine** made,
                         bool labelsMayPoint) {
    PermArena& arena = ScriptArena();
    ScriptContext& script = Script();
    if (argCount < 0 || argCount > 255) argCount = 0;
    LineArg* args = nullptr;
    if (argCount) {
        args = static_cast<LineArg*>(arena.Allocate(sizeof(LineArg) * size_t(argCount)));
        if (!args) return ReportLoadError(L"Out of memory.");
        for (int i = 0; i < argCount; ++i) {
            new (&args[i]) LineArg();
            size_t length = wcslen(argTexts[i]);
            if (length > 0xFFFF) length = 0xFFFF;
            args[i].Text = arena.CopyText(argTexts[i], ptrdiff_t(length));
            if (!args[i].Text) return Fail;
            args[i].Length = uint16_t(length);
        }
    }
    auto* line = static_cast<ScriptLine*>(arena.Allocate(sizeof(ScriptLine)));
    if (!line) return ReportLoadError(L"Out of memory.");
    new (line) ScriptLine();
    line->Command = command;
    line->ArgCount = uint8_t(argCount);
    line->Args = args;
    line->SourceIndex = script.ReadingFileIndex;
    line->PhysicalLine = script.ReadingLineNumber;
    line->Predecessor = script.LastLine;
    if (script.LastLine) script.LastLine->Successor = line; else script.FirstLine = line;
    script.LastLine = line;
    script.PendingErrorLine = line;
    ++script.LineCount;
    if (made) *made = line;
    if (labelsMayPoint && PointWaitingLabels(line) != Ok) return Fail;
    return Ok;
}

ExecResult MakeDetachedIfExpressionLine(const wchar_t* expression, size_t length, ScriptLine** made) {
    ScriptContext& script = Script();
    ScriptLine* previousLast = script.LastLine;
    ScriptLine* previousPending = script.PendingErrorLine;
    std::wstring text(expression, length);
    const wchar_t* args[1] = {text.c_str()};
    ScriptLine* line = nullptr;
    if (AppendRawLine(CmdIfExpression, args, 1, &line, false) != Ok) return Fail;
    --script.LineCount;
    script.LastLine = previousLast;
    if (previousLast) previousLast->Successor = nullptr; else script.FirstLine = nullptr;
    line->Predecessor = nullptr;
    script.PendingErrorLine = previousPending;
    *made = line;
    return Ok;
}
