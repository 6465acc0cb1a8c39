/*
 * Runs script lines. ExecuteLines walks from a start line and, before each line, pumps waiting
 * messages, rests when the batch is used up and waits out a pause; it then expands the arguments
 * and either carries out control flow itself or calls the command dispatch. Nested bodies,
 * subroutines and functions come back to it through RunAction, RunLabel and RunFunctionBody.
 * Results and jump targets travel outward through these calls until one of them can act on them.
 * The current line, the history and the pacing counters are shared by all script threads.
 */
#include "exec/execute_lines.h"
#include "base/messages.h"

#include "core/error_report.h"
#include "core/exit.h"
#include "base/machine_stack.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "events/thread_state.h"
#include "exec/execute_command.h"
#include "exec/loop_runners.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "expr/evaluate.h"
#include "loader/line_data.h"
#include "loader/block_prep.h"
#include "names/functions.h"
#include "names/labels.h"
#include "loader/script_line.h"
#include "values/number_text.h"
#include "values/clipboard_access.h"
#include "values/script_var.h"

namespace {

// Set as a line starts and not put back when a nested run ends. After a called function returns,
// it names the last line that function started.
ScriptLine* g_currentLine = nullptr;
LineHistoryEntry g_history[LineHistorySize];
// The next slot to write in the ring, not the newest entry. Once the ring has filled, this slot
// holds the oldest line.
int g_historyIndex = 0;
ExecutionPacing g_pacing;
PersistenceTest g_persistenceTest = nullptr;


// The loop fields a loop saves and puts back, so that neither a nested loop nor a
// subroutine called from the body disturbs what the outer loop sees.
struct SavedLoopFields {
    int64_t Index;
    // Only the pointers are saved, so the outer loop's items must outlive whatever runs until
    // Restore.
    FileLoopItem* File;
    RegLoopItem* RegEntry;
    ReadLoopState* ReadLine;
    const wchar_t* Field;

    explicit SavedLoopFields(const ThreadState& t)
        : Index(t.LoopIndex), File(t.LoopFile), RegEntry(t.LoopRegEntry), ReadLine(t.LoopReadLine), Field(t.LoopField) {}
    void Restore(ThreadState& t) const {
        t.LoopIndex = Index;
        t.LoopFile = File;
        t.LoopRegEntry = RegEntry;
        t.LoopReadLine = ReadLine;
        t.LoopField = Field;
    }
};

// A loop whose kind the loader could not decide reads its expanded arguments.
LoopKind ResolveLoopKind(const ScriptLine* line) {
    const LoopKind kind = LoopKindOf(*line);
    if (kind != LoopKind::Unresolved) return kind;
    if (line->ArgCount == 0) return LoopKind::Count;
    const wchar_t* first = ArgText(0);
    // The order of the tests decides: a lone integer such as 5 is a count, "Read" needs a second
    // argument to mean a file to read, and what names no registry root is a file pattern such as
    // "*.txt".
    if (line->ArgCount == 1 && IsPureInteger(first)) return LoopKind::Count;
    if (line->ArgCount >= 2 && WordEquals(first, L"Read")) return LoopKind::ReadFile;
    return RegistryRootOf(first) ? LoopKind::Registry : LoopKind::FilePattern;
}

ExecResult RunLoop(LoopKind kind, ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump) {
    switch (kind) {
    case LoopKind::Count: return RunCountLoop(line, holder, restart, jump);
    case LoopKind::While: return RunWhileLoop(line, holder, restart, jump);
    case LoopKind::FilePattern: return RunFilePatternLoop(line, holder, restart, jump);
    case LoopKind::Registry: return RunRegistryLoop(line, holder, restart, jump);
    case LoopKind::ReadFile: return RunReadFileLoop(line, holder, restart, jump);
    default: return RunParseLoop(line, holder, restart, jump);
    }
}

ScriptLine* CurrentLineForVariables() { return g_currentLine; }
ScriptFunc* RunningFunction() { return CurrentThread().ActiveFunc; }

}  // namespace

// Runs the body of an IF, Else or loop: a block up to its closing brace, anything else as a single
// line. On return, jump is the target of a Goto the caller must deal with, or null.
ExecResult RunAction(ScriptLine* action, ExprToken* holder, ScriptLine*& jump) {
    jump = nullptr;
    if (!action) return ExecResult::Ok;
    if (action->Command == CmdBlockBegin && !OpensFunctionBody(action)) {
        ExecResult result;
        // A Goto to the block's own opening line comes out as a jump to the action itself, and the
        // block is then run again from its first line.
        do {
            result = ExecuteLines(action->Successor, ExecMode::UntilBlockEnd, holder, &jump);
        } while (result == ExecResult::Ok && jump == action);
        return result;
    }
    return ExecuteLines(action, ExecMode::OneLine, holder, &jump);
}

// The mode says where to stop: after one line, at the closing brace, or at a Return. Without a
// jumpTarget no caller can take a jump over, so a Goto continues in this call wherever its target
// lies.
ExecResult ExecuteLines(ScriptLine* start, ExecMode mode, ExprToken* holder, ScriptLine** jumpTarget) {
    if (jumpTarget) *jumpTarget = nullptr;
    // Every way a script goes one level deeper (a function body, a Gosub, a line nested in
    // a loop or IF, an event thread) comes through here: the one place the stack is checked.
    if (start && MachineStackIsLow()) {
        const ScriptFunc* func = CurrentThread().ActiveFunc;
        return ReportThreadError(start, Msg::RecursionLimit, func ? func->Name : nullptr);
    }
    ExecutionPacing& pacing = g_pacing;
    const bool oneLine = mode == ExecMode::OneLine;

    // After an action: a jump to a line of the block this call runs continues here; any
    // other travels outward to the call that runs the block holding its target.
    auto jumpLeavesCall = [&](const ScriptLine* from, const ScriptLine* target) {
        // Lines of one block share their EnclosingBlock, so equal pointers mean the target is in
        // the list this call is walking.
        if (target->EnclosingBlock == from->EnclosingBlock || !jumpTarget) return false;
        *jumpTarget = const_cast<ScriptLine*>(target);
        return true;
    };

    for (ScriptLine* line = start; line;) {

        DWORD now = GetTickCount();
        ThreadState* thread = &CurrentThread();
        if (now - pacing.LastPeekTime > DWORD(thread->PeekIntervalMs)) {
            MSG msg;
            // This only looks and leaves the message queued for the pump to take. Checking at
            // intervals saves a system call on each line.
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                MessagePump(PumpProcessWaiting, PumpMode::Wait);
                // The pump may have run other script threads, so the current thread is fetched
                // again after each pump and not kept across it.
                thread = &CurrentThread();
            }
            // Taken after the pump, so the time spent there does not count toward the next
            // interval.
            now = pacing.LastPeekTime = GetTickCount();
        }

        if (!thread->Interruptible && !thread->IsCritical && pacing.InterruptLineLimit >= 0) {
            // The thread opens up once its count has passed the limit. With a limit of 2, three
            // lines raise LinesRun to 3 and the fourth makes the thread interruptible. A negative
            // limit turns the counting off.
            if (thread->LinesRun > pacing.InterruptLineLimit) thread->Interruptible = 1;
            else ++thread->LinesRun;
        }

        // Either limit alone brings a rest, and a negative value switches that limit off. The time
        // is an unsigned difference, so a wrapped tick count does no harm.
        if ((thread->LinesPerBatch >= 0 && pacing.LinesSinceRest >= uint64_t(thread->LinesPerBatch)) ||
            (thread->BatchIntervalMs >= 0 && now - pacing.LastRestTime >= DWORD(thread->BatchIntervalMs))) {
            MessagePump(PumpRestMs, PumpMode::Wait);
            thread = &CurrentThread();
            now = GetTickCount();
        }

        // The thread is held here before the next line is recorded or expanded, while the pump
        // goes on serving other threads.
        while (thread->IsPaused) {
            MessagePump(PumpTick, PumpMode::Wait);
            thread = &CurrentThread();
            now = GetTickCount();
        }

        ReleaseClipboardRead();  // a read of the previous line must not keep the clipboard
        const CommandId id = line->Command;
        // Set before the arguments are expanded, so that an error or an A_LineNumber in them
        // refers to this line.
        g_currentLine = line;
        if (thread->ListLinesOn) {
            g_history[g_historyIndex] = {line, now};
            if (++g_historyIndex >= LineHistorySize) g_historyIndex = 0;
        }

        // The legacy = assignment expands its own text; While expands on every iteration.
        if (id != CmdAssign && id != CmdWhile) {
            // Only a Return passes the holder on, as its argument is the function's result. A
            // failed expansion ends the call before the line has any effect.
            ExecResult expanded = PrepareArgs(line, id == CmdReturn ? holder : nullptr);
            if (expanded != ExecResult::Ok) return expanded;
        }

        if (IsIfTypeCommand(id)) {
            ++pacing.LinesSinceRest;
            const CondResult condition = EvaluateCondition(line);
            if (condition == CondResult::Fail) return ExecResult::Fail;
            ScriptLine* action;
            ScriptLine* after;
            if (condition == CondResult::Met) {
                action = line->Successor;
                after = line->JumpLine;
                // With the condition met, the Else must be stepped over together with its body.
                // The IF's JumpLine is the Else, and the Else's own JumpLine is the line after
                // that body.
                if (after && after->Command == CmdElse) after = after->JumpLine;
            } else {
                ScriptLine* next = line->JumpLine;
                // With no Else, JumpLine is already the line to go on with. In one-line mode the
                // IF was the whole job, so the call ends.
                if (!next || next->Command != CmdElse) {
                    if (oneLine) return ExecResult::Ok;
                    line = next;
                    continue;
                }
                action = next->Successor;
                after = next->JumpLine;
            }
            ScriptLine* jump;
            ExecResult result = RunAction(action, holder, jump);
            if (jump == line) continue;  // a Goto to the IF itself evaluates it again
            // An IF with its body counts as the one line. The jump is handed out as it is, because
            // the block around it belongs to a caller.
            if (oneLine) {
                if (jumpTarget) *jumpTarget = jump;
                return result;
            }
            if (result != ExecResult::Ok) return result;
            if (jump) {
                if (jumpLeavesCall(line, jump)) return ExecResult::Ok;
                line = jump;
            } else {
                line = after;
            }
            continue;
        }

        switch (id) {
        case CmdRepeat:
        case CmdLoop:
        case CmdWhile: {
            // The loop line itself does not count toward the batch.
            const LoopKind kind = ResolveLoopKind(line);
            const SavedLoopFields saved(*thread);
            thread->LoopIndex = 1;
            bool restart = false;
            ScriptLine* jump = nullptr;
            ExecResult result = RunLoop(kind, line, holder, restart, jump);
            // Put back before the result is looked at, so a Return or a failure in the body also
            // leaves the outer loop's fields as they were.
            saved.Restore(CurrentThread());
            // These results end more than the loop and go further out. With any other result the
            // loop is over and the script goes on after it.
            if (result == ExecResult::Fail || result == ExecResult::Returned || result == ExecResult::Exited || result == ExecResult::Fatal) return result;
            if (restart) continue;  // a Goto to the loop line starts it over
            if (oneLine) {
                if (jumpTarget) *jumpTarget = jump;
                return ExecResult::Ok;
            }
            if (jump) {
                if (jumpLeavesCall(line, jump)) return ExecResult::Ok;
                line = jump;
            } else {
                line = line->JumpLine;
            }
            continue;
        }

        case CmdGoto: {
            ++pacing.LinesSinceRest;
            // A target fixed at load time is used directly. Otherwise the name is looked up on
            // each run, and FindJumpTarget has already reported the error when it gives null.
            ScriptLabel* label = JumpLabel(*line) ? JumpLabel(*line) : FindJumpTarget(line);
            if (!label) return ExecResult::Fail;
            thread->ActiveLabel = label;
            ScriptLine* target = label->Line;
            // In one-line mode even a target in the same block is passed out, because this call
            // covers a single line and cannot walk on from there.
            if ((oneLine || target->EnclosingBlock != line->EnclosingBlock) && jumpTarget) {
                *jumpTarget = target;
                return ExecResult::Ok;
            }
            line = target;
            continue;
        }

        case CmdGosub: {
            ++pacing.LinesSinceRest;
            ScriptLabel* label = JumpLabel(*line) ? JumpLabel(*line) : FindJumpTarget(line);
            if (!label) return ExecResult::Fail;
            // A subroutine outside every function sees global variables, not the locals of
            // the function that called it.
            const bool setAside = JumpLabel(*line) ? GosubLeavesFunction(*line)
                                                   : thread->ActiveFunc && IsOutsideFunctions(label->Line);
            ScriptFunc* active = thread->ActiveFunc;
            // Both fields are saved since Gosubs nest: an inner one may find a function already
            // set aside by an outer one.
            ScriptFunc* suspended = thread->SuspendedFunc;
            if (setAside) {
                thread->SuspendedFunc = active;
                thread->ActiveFunc = nullptr;
            }
            ExecResult result = RunLabel(label);
            if (setAside) {
                ThreadState& after = CurrentThread();
                after.ActiveFunc = active;
                after.SuspendedFunc = suspended;
            }
            if (result == ExecResult::Fail || result == ExecResult::Exited || result == ExecResult::Fatal) return result;
            // A Return nested in a block of the subroutine arrives as Returned. It has done its
            // work by coming back here; passed on, it would end the caller as well.
            if (oneLine) return result == ExecResult::Returned ? ExecResult::Ok : result;
            line = line->Successor;
            continue;
        }

        case CmdReturn:
            if (holder) {
                ExecResult stored = StoreReturnValue(*holder, line);
                if (stored != ExecResult::Ok) return stored;
            }
            // A call started to run until Return has reached its goal and reports Ok. Any other
            // mode reports Returned, which the enclosing calls pass outward.
            return mode == ExecMode::UntilReturn ? ExecResult::Ok : ExecResult::Returned;

        case CmdExit:
            // In a script that stays alive, Exit ends just this thread. Otherwise it falls through
            // and ends the program, with the first argument as exit code.
            if (IsScriptPersistent()) return ExecResult::Exited;
            [[fallthrough]];
        case CmdExitApp:
            RequestExit(ExitReason::Exit, false, int(ArgToInteger(line, 0)));
            return ExecResult::Exited;  // an OnExit routine cancelled the exit: this thread still ends

        // IFs and blocks return any result but Ok unchanged, and that is how Break and Continue
        // reach the loop around them.
        case CmdBreak:
            return ExecResult::BreakOut;
        case CmdContinue:
            return ExecResult::NextIteration;

        case CmdBlockBegin: {
            if (OpensFunctionBody(line)) {  // a function is defined here, not run
                line = line->JumpLine;
                continue;
            }
            ScriptLine* jump;
            ExecResult result = RunAction(line, holder, jump);
            if (oneLine) {
                if (jumpTarget) *jumpTarget = jump;
                return result;
            }
            if (result != ExecResult::Ok) return result;
            if (jump) {
                if (jumpLeavesCall(line, jump)) return ExecResult::Ok;
                line = jump;
            } else {
                line = line->JumpLine;
            }
            continue;
        }

        case CmdBlockEnd:
            // A closing brace is the normal end only for a call that runs a block. A subroutine
            // that gets here has run out of its block without a Return.
            if (mode == ExecMode::UntilBlockEnd) return ExecResult::Ok;
            return ReportThreadError(line, Msg::ReturnBeforeBlockEnd);

        default: {
            ++pacing.LinesSinceRest;
            ExecResult result = ExecuteCommand(line);
            // Fail, Fatal and Exited stop the walk; after other results the next line runs.
            if (result == ExecResult::Fail || result == ExecResult::Fatal || result == ExecResult::Exited) return result;
            if (oneLine) return result;
            line = line->Successor;
            continue;
        }
        }
    }
    return ExecResult::Ok;
}

// The label is put back whatever the result, so the caller sees its own label again. No holder is
// passed, so a Return in a subroutine stores no value.
ExecResult RunLabel(ScriptLabel* label) {
    ThreadState& thread = CurrentThread();
    ScriptLabel* saved = thread.ActiveLabel;
    thread.ActiveLabel = label;
    ExecResult result = ExecuteLines(label->Line, ExecMode::UntilReturn, nullptr, nullptr);
    CurrentThread().ActiveLabel = saved;
    return result;
}

// Gives Ok when the body runs to its closing brace and Returned when a Return ends it; both are
// normal ends. The holder is initialised first, so a body without a Return still leaves a defined
// result.
ExecResult RunFunctionBody(ScriptFunc* func, ExprToken* holder) {
    if (holder) InitResultHolder(*holder);
    ThreadState& thread = CurrentThread();
    ScriptFunc* saved = thread.ActiveFunc;
    thread.ActiveFunc = func;
    // Counts the calls in progress, recursion included: a function that has called itself once
    // stands at 2. Failures arrive as results, so the decrement below is reached for them too.
    ++func->ActiveCalls;
    ExecResult result = ExecuteLines(func->FirstLine(), ExecMode::UntilBlockEnd, holder, nullptr);
    --func->ActiveCalls;
    CurrentThread().ActiveFunc = saved;
    return result;
}

ScriptLabel* FindJumpTarget(ScriptLine* line) {
    const wchar_t* name = ArgText(0);
    ScriptLabel* label = *name ? LookupLabel(name) : nullptr;
    if (!label || !label->Line) {
        (void)ReportThreadError(line, Msg::TargetLabelMissing, name);
        return nullptr;
    }
    // A label inside a block can be reached only from that block or from blocks within it, so the
    // walk goes outward from the jumping line until it meets the label's block. A label in no
    // block is open to every line.
    if (ScriptLine* parent = label->Line->EnclosingBlock) {
        ScriptLine* block = line->EnclosingBlock;
        while (block != parent) {
            if (!block) {
                (void)ReportLineError(line, Msg::JumpIntoBlock, ErrorKind::Error, name);
                return nullptr;
            }
            block = block->EnclosingBlock;
        }
    }
    return label;
}

// Walks out through all enclosing blocks, since a label may sit several blocks deep in a function;
// ordinary blocks on the way do not matter.
bool IsOutsideFunctions(const ScriptLine* line) {
    for (const ScriptLine* block = line->EnclosingBlock; block; block = block->EnclosingBlock)
        if (OpensFunctionBody(block)) return false;
    return true;
}

ScriptLine* CurrentLine() { return g_currentLine; }

const LineHistoryEntry* LineHistory() { return g_history; }
int LineHistoryIndex() { return g_historyIndex; }

// Adds nothing while the line is still the newest entry. A waiting command can therefore call this
// on every tick and gets a second entry only after other lines were recorded.
void RecordLineAgain(ScriptLine* line, DWORD startTick) {
    const int newest = g_historyIndex == 0 ? LineHistorySize - 1 : g_historyIndex - 1;
    if (g_history[newest].Line == line) return;
    g_history[g_historyIndex] = {line, startTick};
    if (++g_historyIndex >= LineHistorySize) g_historyIndex = 0;
}

// Steps back and clears the slot, so the next line recorded takes its place. An older entry that
// the forgotten one overwrote does not come back.
void ForgetNewestLineHistoryEntry() {
    g_historyIndex = g_historyIndex == 0 ? LineHistorySize - 1 : g_historyIndex - 1;
    g_history[g_historyIndex] = {nullptr, 0};
}

// Gives the live record, so a change made through it applies from the next line that ExecuteLines
// starts.
ExecutionPacing& Pacing() { return g_pacing; }

void SetPersistenceTest(PersistenceTest test) { g_persistenceTest = test; }

// The flag settles it without the installed test, which is called only when the flag is off and
// may not have been set at all.
bool IsScriptPersistent() { return Flags().PersistentFlag || (g_persistenceTest && g_persistenceTest()); }

// Functions are handed over rather than values, so the line and the function are those of the
// moment someone asks.
void InstallExecutorHooks() {
    SetErrorLineSource(CurrentLineForVariables);
    SetRunningFuncSource(RunningFunction);
}
