// Calls of script functions with parameter tokens, for routines that run script code
// (object methods, finalisers, regular-expression callouts).
#include "expr/token_call.h"
#include "base/messages.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/error_report.h"
#include "exec/execute_lines.h"
#include "expr/evaluate.h"
#include "expr/evaluator_internal.h"
#include "expr/expr_token.h"
#include "names/functions.h"
#include "values/script_var.h"

namespace {

// The first failure noted since the last TakeRoutineFailure; Ok means none is waiting.
ExecResult g_routineFailure = ExecResult::Ok;

// Parameters copied so that reading a variable's value (for a function already running,
// whose locals are about to be saved) never changes the caller's tokens.
constexpr int InlineParams = 8;

// Leaves a copy of `length` characters in the scratch buffer when they fit with a terminator,
// otherwise in a heap block that `result` hands to the caller. With room for 256 characters, a
// text of 255 fits and one of 256 goes to the heap. When the allocation fails the result is the
// empty text.
void SetText(ExprToken& result, const wchar_t* text, size_t length, wchar_t* scratch) {
    result.HeapText = nullptr;
    if (length < ScratchBufferChars && scratch) {
        std::memcpy(scratch, text, length * sizeof(wchar_t));
        scratch[length] = L'\0';
        result.Symbol = TokString;
        result.Text = scratch;
        result.Scratch = scratch;
        return;
    }
    auto* block = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    result.Symbol = TokString;
    if (!block) {
        result.Text = L"";
        result.Aux = 0;
        return;
    }
    std::memcpy(block, text, length * sizeof(wchar_t));
    block[length] = L'\0';
    result.Text = block;
    result.Length = length;
    result.HeapText = block;
}

// Too few parameters refuse the call; surplus ones are cut off by lowering `count`, so a routine
// declared with three sees three of five. The result token is prepared as the routine expects it:
// the function's name in Text and the scratch buffer, emptied, in Scratch.
TokenCallOutcome CallBuiltInWithTokens(ScriptFunc* func, ExprToken* params[], int count, ExprToken& result) {
    if (uint32_t(count) < func->RequiredParams) return TokenCallOutcome::NotCalled;
    if (uint32_t(count) > func->DeclaredParams) count = int(func->DeclaredParams);
    wchar_t* scratch = result.Scratch;
    result.Symbol = TokInteger;
    result.Text = func->Name;
    result.Scratch = scratch;
    result.HeapText = nullptr;
    if (scratch) scratch[0] = L'\0';
    auto routine = reinterpret_cast<BuiltInFunction>(func->Entry);
    if (routine) {
        routine(result, params, count);
    } else {
        result.Symbol = TokString;
        result.Text = L"";
    }
    if (result.Symbol == TokString || result.Symbol == TokRawOperand) {
        // The routine's text may live in its own static storage or in a heap block it
        // handed over; either stays valid for the caller of this call.
        if (!result.Text) result.Text = L"";
    }
    // Asked after the routine has run, since a script function that failed inside it is reported
    // through NoteRoutineFailure. The failure stays noted until TakeRoutineFailure is called.
    return RoutineFailurePending() ? TokenCallOutcome::Failed : TokenCallOutcome::Finished;
}

}  // namespace

void NoteRoutineFailure(ExecResult failure) {
    // A later failure does not replace the first: Exited followed by Fail stays Exited.
    if (g_routineFailure == ExecResult::Ok) g_routineFailure = failure;
}

ExecResult TakeRoutineFailure() {
    const ExecResult failure = g_routineFailure;
    g_routineFailure = ExecResult::Ok;
    return failure;
}

bool RoutineFailurePending() { return g_routineFailure != ExecResult::Ok; }

// Works on shallow copies of the parameter tokens. The locals of a running call are saved first,
// then omitted parameters get their defaults, passed ones are bound, `prepare` and the body run,
// the value is moved into `result`, and the locals are restored after that. A script function's
// failure is both returned as Failed and noted with NoteRoutineFailure, so it still reaches the
// evaluator through a built-in routine that cannot return it.
TokenCallOutcome CallWithTokens(ScriptFunc* func, ExprToken* params[], int count, ExprToken& result,
                                BeforeBody prepare, void* prepareData) {
    wchar_t* scratch = result.Scratch;
    if (!func) return TokenCallOutcome::NotCalled;
    if (func->BuiltIn) return CallBuiltInWithTokens(func, params, count, result);
    if (uint32_t(count) < func->RequiredParams) return TokenCallOutcome::NotCalled;
    const int declared = func->Params ? int(func->DeclaredParams) : 0;
    // Surplus arguments are dropped: five for a function declaring three bind three.
    const int passed = count < declared ? count : declared;

    ExprToken inlineCopies[InlineParams];
    ExprToken* copies = passed <= InlineParams
                            ? inlineCopies
                            : static_cast<ExprToken*>(std::malloc(size_t(passed) * sizeof(ExprToken)));
    if (!copies) {
        (void)ReportLineError(CurrentLine(), ThreadExitText(Msg::OutOfMemory), ErrorKind::Error,
                              func->Name);
        NoteRoutineFailure(ExecResult::Fail);
        return TokenCallOutcome::Failed;
    }
    bool ownsRefs = false;
    for (int i = 0; i < passed; ++i) copies[i] = *params[i];
    LocalBackup backup;
    const bool layered = func->ActiveCalls > 0;
    bool ok = true;
    if (layered) {
        // The caller's variables may be this function's own locals, which the backup is
        // about to empty: what goes by value is read now.
        for (int i = 0; i < passed; ++i)
            if (copies[i].Symbol == TokVar && !func->Params[i].PassByRef) {
                // ByRef variables are skipped here and stay TokVar, since the binding below needs
                // the variable itself to make the alias.
                VarToToken(*copies[i].Var, copies[i]);
                if (copies[i].Symbol == TokObject) ownsRefs = true;
            }
        if (!BackupLocals(*func, backup)) {
            (void)ReportLineError(CurrentLine(), ThreadExitText(Msg::OutOfMemory), ErrorKind::Error,
                                  func->Name);
            ok = false;
        }
    }
    if (ok) {
        for (int i = passed; i < declared && ok; ++i) {
            const ParamDecl& param = func->Params[i];
            // An omitted ByRef parameter has no variable to stand for, so it takes its default as
            // a plain variable.
            if (param.PassByRef) MakePlain(*param.Var);
            ok = AssignParamDefault(param) == ExecResult::Ok;
        }
        for (int i = 0; i < passed && ok; ++i) {
            const ParamDecl& param = func->Params[i];
            ScriptVar& var = *param.Var;
            ExprToken& token = copies[i];
            if (param.PassByRef && token.Symbol == TokVar) {
                // Resolved follows an alias to the variable behind it, so the parameter refers to
                // that one directly. When it turns out to be the parameter itself nothing is set,
                // which keeps an alias from pointing at itself.
                ScriptVar* target = token.Var->Resolved();
                if (target != &var) {
                    var.Kind = KindAlias;
                    var.AliasTarget = target;
                }
                continue;
            }
            // A ByRef parameter given a value (a callout's match, a method's argument that
            // is no variable) takes the value as an ordinary parameter would.
            MakePlain(var);
            ok = AssignToken(var, token) == ExecResult::Ok;
        }
    }
    auto releaseCopies = [&]() {
        if (ownsRefs)
            for (int i = 0; i < passed; ++i)
                if (copies[i].Symbol == TokObject) DropTokenRef(copies[i].Object);
        if (copies != inlineCopies) std::free(copies);
    };
    if (!ok) {
        // Binding may have stopped halfway, so the locals are restored on this path as well.
        RestoreLocals(*func, backup);
        releaseCopies();
        NoteRoutineFailure(ExecResult::Fail);
        return TokenCallOutcome::Failed;
    }

    if (prepare) prepare(prepareData);
    ExprToken holder{};
    InitResultHolder(holder);
    const ExecResult ran = RunFunctionBody(func, &holder);
    TokenCallOutcome outcome = ran == ExecResult::Returned ? TokenCallOutcome::Returned : TokenCallOutcome::Finished;
    if (ran == ExecResult::Fail || ran == ExecResult::Exited || ran == ExecResult::Fatal) {
        DropHolder(holder);
        // Fatal is noted as Fail; Exited keeps its own kind, so that Exit can be told from an
        // error.
        NoteRoutineFailure(ran == ExecResult::Exited ? ExecResult::Exited : ExecResult::Fail);
        outcome = TokenCallOutcome::Failed;
        result.Symbol = TokString;
        result.Text = L"";
        result.Scratch = scratch;
        result.HeapText = nullptr;
    } else if (holder.Symbol == TokInteger || holder.Symbol == TokFloat || holder.Symbol == TokObject) {
        // An object's reference passes to the caller along with the token, so it is not dropped
        // here.
        result = holder;
        result.HeapText = nullptr;
    } else if (holder.HeapText) {
        result.Symbol = TokString;
        // Ownership of the heap text moves to the caller; nothing is copied.
        result.Text = holder.HeapText;
        result.Length = holder.Length;
        result.HeapText = holder.HeapText;
    } else {
        // Secured before the locals it may lie in are emptied.
        const wchar_t* text = holder.Text ? holder.Text : L"";
        SetText(result, text, std::wcslen(text), scratch);
    }
    RestoreLocals(*func, backup);
    releaseCopies();
    return outcome;
}
