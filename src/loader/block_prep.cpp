#include "loader/line_data.h"
#include "loader/block_prep.h"
#include "base/messages.h"

#include <string>
#include <vector>

#include "core/error_report.h"
#include "expr/expr_compiler.h"
#include "loader/arg_refs.h"
#include "names/functions.h"

namespace {

// Function calls are resolved only now, when every definition in the script is known, so
// that a call may precede the function's definition.
ExecResult PrepareExpressions(ScriptLine& line) {
    for (int i = 0; i < line.ArgCount; ++i) {
        LineArg& arg = line.Args[i];
        if (!arg.HoldsExpression) continue;
        for (ArgRef* ref = ArgRefs(arg); ref && ref->Position; ++ref) {
            if (!ref->CallsFunction) continue;
            ScriptFunc* func = LookupFunction(ref->Position, ref->RefLength);
            if (!func) {
                std::wstring name(ref->Position, ref->RefLength);
                return ReportLineError(&line, Msg::NonexistentFunction, ErrorKind::Error, name.c_str());
            }
            ref->Target = func;
        }
        if (CompileExpressionArg(line, arg) != ExecResult::Ok) return ExecResult::Fail;
    }
    return ExecResult::Ok;
}

}  // namespace

ScriptLine* MatchBlocks(ScriptLine* start, bool inBlock, ScriptLine* parent) {
    // The "{" lines whose "}" has not been reached yet, innermost last.
    std::vector<ScriptLine*> open;
    const size_t openOutside = inBlock ? 1 : 0;
    ScriptLine* last = nullptr;
    for (ScriptLine* line = start; line; line = line->Successor) {
        if (PrepareExpressions(*line) != ExecResult::Ok) return nullptr;
        // A line already claimed as the action of an IF, ELSE or loop keeps that parent.
        if (!line->EnclosingBlock) line->EnclosingBlock = open.empty() ? parent : open.back();
        last = line;
        const CommandId id = line->Command;
        if (IsIfTypeCommand(id) || id == CmdElse || IsLoopCommand(id)) {
            ScriptLine* action = line->Successor;
            if (!action) continue;
            action->EnclosingBlock = line;
            if (OpensFunctionBody(action)) {
                (void)ReportLineError(line, Msg::ImproperLineBelow);
                return nullptr;
            }
        } else if (id == CmdBlockBegin) {
            if (openOutside + open.size() >= size_t(MaxBlockNesting)) {
                (void)ReportLineError(line, Msg::NestingTooDeep);
                return nullptr;
            }
            open.push_back(line);
        } else if (id == CmdBlockEnd) {
            if (open.empty()) {
                if (inBlock) return line;
                (void)ReportLineError(line, Msg::MissingOpenBrace);
                return nullptr;
            }
            open.back()->JumpLine = line->Successor;
            open.pop_back();
        }
    }
    if (!open.empty()) {
        // Reported on the innermost brace: that is the one whose block ran off the end.
        (void)ReportLineError(open.back(), Msg::MissingCloseBrace);
        return nullptr;
    }
    return inBlock ? nullptr : last;
}

ExecResult PrepareDetachedLine(ScriptLine& line) {
    // Seen as a plain expression line, the line claims no action line and opens nothing;
    // its own command comes back afterwards.
    const CommandId command = line.Command;
    ScriptLine* const successor = line.Successor;
    line.Command = CmdExpressionLine;
    line.Successor = nullptr;
    ScriptLine* done = MatchBlocks(&line);
    line.Command = command;
    line.Successor = successor;
    return done ? ExecResult::Ok : ExecResult::Fail;
}
