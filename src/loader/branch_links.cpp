// LinkBranches and CheckJumpTarget (declared in block_prep.h).
#include <cwchar>
#include <vector>

#include "base/messages.h"
#include "core/error_report.h"
#include "loader/line_data.h"
#include "loader/arg_refs.h"
#include "loader/block_prep.h"
#include "names/labels.h"
#include "values/number_text.h"

namespace {


// An argument whose text is known now: not an expression, not a variable, no %name% in it.
bool IsLiteralArg(const ScriptLine& line, int index) {
    if (index >= line.ArgCount) return false;
    const LineArg& arg = line.Args[index];
    if (arg.Kind != PlainTextArg || arg.HoldsExpression) return false;
    const ArgRef* refs = ArgRefs(arg);
    return !refs || !refs->Position;
}

bool IsLiteralNonEmptyArg(const ScriptLine& line, int index) {
    return IsLiteralArg(line, index) && line.Args[index].Text && *line.Args[index].Text;
}

const wchar_t* ArgText(const ScriptLine& line, int index) { return line.Args[index].Text; }

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
    return _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

// Words the Hotkey command accepts in place of a label.
bool IsHotkeyActionWord(const wchar_t* word) {
    static constexpr const wchar_t* Words[] = {L"AltTabMenuDismiss", L"AltTabAndMenu", L"AltTabMenu", L"ShiftAltTab",
                                               L"AltTab", L"On", L"Off", L"Toggle"};
    for (const wchar_t* candidate : Words)
        if (_wcsicmp(word, candidate) == 0) return true;
    return false;
}

bool IsInsideFunctionBody(const ScriptLine* line) {
    for (const ScriptLine* block = line ? line->EnclosingBlock : nullptr; block; block = block->EnclosingBlock)
        if (OpensFunctionBody(block)) return true;
    return false;
}

// The label named by a literal argument, or a report on the line.
ExecResult LookupNamedLabel(ScriptLine& line, int index, ScriptLabel** found) {
    *found = LookupLabel(ArgText(line, index));
    return *found ? ExecResult::Ok : ReportLineError(&line, Msg::TargetLabelMissing);
}

// Step two of the pass: every line that is not an IF, a loop or a brace.
ExecResult CheckSimpleLine(ScriptLine& line, const EnclosingLoops& loops, bool inFunctionBody) {
    ScriptLabel* label = nullptr;
    switch (line.Command) {
        case CmdElse:
            return ReportLineError(&line, Msg::ElseWithoutIf);
        case CmdGoto:
        case CmdGosub:
            if (line.ArgCount && !IsLiteralArg(line, 0)) return ExecResult::Ok;  // the label is named at run time
            label = CheckJumpTarget(&line);
            if (!label) return ExecResult::Fail;
            // The subroutine must then see global variables rather than the function's.
            if (line.Command == CmdGosub && inFunctionBody && !IsInsideFunctionBody(label->Line)) MarkGosubLeavesFunction(line);
            return ExecResult::Ok;
        case CmdOnExit:
            if (!IsLiteralNonEmptyArg(line, 0)) return ExecResult::Ok;
            if (LookupNamedLabel(line, 0, &label) != ExecResult::Ok) return ExecResult::Fail;
            SetLoadValueLabel(line, label);
            return ExecResult::Ok;
        case CmdHotkey:
            if (!IsLiteralNonEmptyArg(line, 0) || !IsLiteralNonEmptyArg(line, 1)) return ExecResult::Ok;
            // "If" also covers the IfWin... forms: their second argument is a window title.
            if (StartsWithNoCase(ArgText(line, 0), L"If")) return ExecResult::Ok;
            label = LookupLabel(ArgText(line, 1));
            if (label) SetLoadValueLabel(line, label);
            else if (!IsHotkeyActionWord(ArgText(line, 1)))
                return ReportLineError(&line, Msg::TargetLabelMissing);
            return ExecResult::Ok;
        case CmdSetTimer:
            if (IsLiteralArg(line, 0)) {
                if (LookupNamedLabel(line, 0, &label) != ExecResult::Ok) return ExecResult::Fail;
                SetLoadValueLabel(line, label);
            }
            if (IsLiteralNonEmptyArg(line, 1)) {
                const wchar_t* period = ArgText(line, 1);
                if (_wcsicmp(period, L"On") != 0 && _wcsicmp(period, L"Off") != 0 && !IsPureInteger(period, true))
                    return ReportLineError(&line, Msg::Param2Invalid);
            }
            return ExecResult::Ok;  // an expression or a text built at run time is checked when it runs
        case CmdBreak:
        case CmdContinue:
            if (!loops.InsideLoop()) return ReportLineError(&line, Msg::BreakOutsideLoop);
            return ExecResult::Ok;
        case CmdGroupAdd:
            if (line.ArgCount <= 3 || !IsLiteralNonEmptyArg(line, 3)) return ExecResult::Ok;
            if (LookupNamedLabel(line, 3, &label) != ExecResult::Ok) return ExecResult::Fail;
            SetJumpLabel(line, label);
            return ExecResult::Ok;
        default:
            return ExecResult::Ok;
    }
}

// What a frame of the pass is preparing.
enum class Awaiting : uint8_t {
    Caller,      // the outermost frame: its result goes back to the caller
    IfAction,    // the action of Owner, an IF
    ElseAction,  // the action of Owner, an ELSE
    LoopBody,    // the body of Owner, a loop
    BlockEnd,    // the lines of Owner, a "{", up to its "}"
};

struct Frame {
    ScriptLine* Owner;
    BranchMode Mode;
    Awaiting Stage;
    EnclosingLoops Loops;
};

// The pass keeps an explicit stack of frames instead of recursing, one frame per open
// action or block, so that neither nesting nor a long chain of ELSE-IFs grows the call stack.
class BranchLinker {
public:
    BranchLinker(BranchMode mode, EnclosingLoops loops) {
        frames_.reserve(32);
        frames_.push_back({nullptr, mode, Awaiting::Caller, loops});
    }

    ScriptLine* Run(ScriptLine* line) {
        for (;;) {
            if (!line) return AtEndOfList();
            last_ = line;
            const Frame& top = frames_.back();
            const CommandId id = line->Command;
            ScriptLine* after = nullptr;  // the line after the construct this line completes
            if (IsIfTypeCommand(id) || IsLoopCommand(id)) {
                ScriptLine* action = line->Successor;
                if (action && (action->Command == CmdElse || action->Command == CmdBlockEnd)) {
                    (void)ReportLineError(line, Msg::InappropriateBeneathIf);
                    return nullptr;
                }
                const bool isLoop = IsLoopCommand(id);
                const EnclosingLoops loops = isLoop ? top.Loops.Entering(*line) : top.Loops;
                frames_.push_back({line, BranchMode::OneLine, isLoop ? Awaiting::LoopBody : Awaiting::IfAction, loops});
                line = action;
                continue;
            }
            if (id == CmdBlockBegin) {
                if (OpensFunctionBody(line)) inFunctionBody_ = true;
                const EnclosingLoops loops = top.Loops;
                frames_.push_back({line, BranchMode::InBlock, Awaiting::BlockEnd, loops});
                line = line->Successor;
                continue;
            }
            if (id == CmdBlockEnd) {
                if (top.Mode != BranchMode::InBlock) {
                    (void)ReportLineError(line, Msg::LinkFault);  // MatchBlocks guarantees every "}" a "{"
                    return nullptr;
                }
                const Frame block = top;
                frames_.pop_back();
                if (frames_.empty()) return line;
                if (OpensFunctionBody(block.Owner)) inFunctionBody_ = false;
                after = line->Successor;
            } else {
                if (CheckSimpleLine(*line, top.Loops, inFunctionBody_) != ExecResult::Ok) return nullptr;
                after = line->Successor;
            }
            switch (Unwind(after, line)) {
                case Outcome::Continue: break;
                case Outcome::Returned: return result_;
                case Outcome::Failed: return nullptr;
            }
        }
    }

private:
    enum class Outcome { Continue, Returned, Failed };

    // A construct has just ended in the top frame and `after` follows it. One-line frames
    // end with it, which may end the IF, ELSE or loop that owns them, and so on outward.
    // Sets `next` to the line to handle next.
    Outcome Unwind(ScriptLine* after, ScriptLine*& next) {
        for (;;) {
            if (frames_.back().Mode != BranchMode::OneLine) {
                next = after;
                return Outcome::Continue;
            }
            const Frame done = frames_.back();
            frames_.pop_back();
            if (frames_.empty()) {
                result_ = after;
                return Outcome::Returned;
            }
            ScriptLine* owner = done.Owner;
            if (owner->JumpLine) {
                (void)ReportLineError(owner, Msg::LinkFault);  // nothing else sets these links
                return Outcome::Failed;
            }
            owner->JumpLine = after;
            const bool elseFollows = after && after->Command == CmdElse;
            if (done.Stage == Awaiting::IfAction && elseFollows) {
                ScriptLine* elseAction = after->Successor;
                if (elseAction && (elseAction->Command == CmdElse || elseAction->Command == CmdBlockEnd)) {
                    (void)ReportLineError(after, Msg::InappropriateBeneathElse);
                    return Outcome::Failed;
                }
                const EnclosingLoops loops = frames_.back().Loops;
                frames_.push_back({after, BranchMode::OneLine, Awaiting::ElseAction, loops});
                next = elseAction;
                return Outcome::Continue;
            }
            // An ELSE right after a loop belongs to an IF that the loop is the action of;
            // only a one-line frame can hand it back to such an IF.
            if (done.Stage == Awaiting::LoopBody && elseFollows && frames_.back().Mode != BranchMode::OneLine) {
                (void)ReportLineError(after, Msg::ElseWithoutIf);
                return Outcome::Failed;
            }
        }
    }

    ScriptLine* AtEndOfList() {
        const Frame& top = frames_.back();
        switch (top.Mode) {
            case BranchMode::TopLevel:
                return last_;
            case BranchMode::InBlock:
                // MatchBlocks has found every "}", so only the outermost frame of a call made
                // inside a block can get here; the caller reports the missing brace.
                if (top.Owner) (void)ReportLineError(top.Owner, Msg::LinkFault);
                return nullptr;
            case BranchMode::OneLine:
                // An IF, ELSE or loop with no action: the final Exit lines prevent this.
                (void)ReportLineError(top.Owner ? top.Owner : last_, Msg::LinkFault);
                return nullptr;
        }
        return nullptr;
    }

    std::vector<Frame> frames_;
    ScriptLine* last_ = nullptr;
    ScriptLine* result_ = nullptr;
    bool inFunctionBody_ = false;
};

}  // namespace

EnclosingLoops EnclosingLoops::Entering(const ScriptLine& loopLine) const {
    const LoopKind kind = LoopKindOf(loopLine);
    EnclosingLoops inside = *this;
    auto mark = [&](uint8_t& slot, bool own) {
        if (own) slot = uint8_t(kind);
        else if (!slot) slot = OtherLoopKind;
    };
    const bool unresolved = kind == LoopKind::Unresolved;
    mark(inside.FilePattern, unresolved || kind == LoopKind::FilePattern);
    mark(inside.Registry, unresolved || kind == LoopKind::Registry);
    mark(inside.ReadFile, unresolved || kind == LoopKind::ReadFile);
    mark(inside.Parse, kind == LoopKind::Parse);
    return inside;
}

ScriptLine* LinkBranches(ScriptLine* start, BranchMode mode, EnclosingLoops loops) {
    BranchLinker linker(mode, loops);
    return linker.Run(start);
}

ScriptLabel* CheckJumpTarget(ScriptLine* line) {
    ScriptLabel* label = line->ArgCount ? LookupLabel(line->Args[0].Text) : nullptr;
    if (!label) {
        (void)ReportLineError(line, Msg::TargetLabelMissing);
        return nullptr;
    }
    SetJumpLabel(*line, label);
    // A jump may leave blocks but never enter one: the target's parent must be the
    // jumping line's parent or one of its ancestors.
    if (const ScriptLine* targetParent = label->Line ? label->Line->EnclosingBlock : nullptr) {
        const ScriptLine* ancestor = line->EnclosingBlock;
        while (ancestor && ancestor != targetParent) ancestor = ancestor->EnclosingBlock;
        if (!ancestor) {
            (void)ReportLineError(line, Msg::JumpIntoBlock);
            return nullptr;
        }
    }
    return label;
}
