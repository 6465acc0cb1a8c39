// Calls from expressions: built-in routines through their calling contract, and
// user-defined functions with parameter binding (ByRef aliases, defaults), locals saved
// around recursive calls, and the return value secured before the locals are emptied.
// Also the records of object access and the result holder of Return.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "base/messages.h"
#include "core/arena.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "exec/prepare_args.h"
#include "expr/evaluate.h"
#include "expr/evaluator_internal.h"
#include "expr/token_call.h"
#include "loader/arg_refs.h"
#include "names/functions.h"
#include "loader/script_line.h"
#include "values/script_var.h"

namespace {

// ---- Object access records ----

void NoObjectRoutine(ExprToken& result, ExprToken**, int) { SetEmpty(result); }

// Never null: it starts at the stub, and SetObjectInvokeRoutine puts the stub back when given
// null, so a member record's Entry can be called without a test.
BuiltInFunction g_objectRoutine = NoObjectRoutine;
// Indexed by invoke type and filled on first request. The addresses matter: MemberInvokeType
// recognises a member call by comparing pointers with these slots.
ScriptFunc* g_memberRecords[3] = {};

// Builds the record once in the script arena and hands out the same pointer from then on. If the
// arena has no room, the slot stays null, the caller gets null, and the next request tries again.
// type must be 0 to 2, as it indexes both arrays unchecked.
ScriptFunc* MemberRecord(int type) {
    if (!g_memberRecords[type]) {
        static const wchar_t* const names[3] = {L"MemberGet", L"MemberSet", L"MemberCall"};
        void* block = ScriptArena().Allocate(sizeof(ScriptFunc));
        if (!block) return nullptr;
        auto* func = new (block) ScriptFunc;
        func->Name = names[type];
        func->Entry = reinterpret_cast<void*>(g_objectRoutine);
        // CallBuiltIn cuts the argument count down to DeclaredParams, so this high figure lets
        // member calls pass long operand lists on uncut.
        func->DeclaredParams = 1000;
        func->RequiredParams = 1;
        func->BuiltIn = 1;
        g_memberRecords[type] = func;
    }
    return g_memberRecords[type];
}

// func must not be null: a slot not yet filled is null too and would match. CallFunction has
// sorted out null functions before this is reached.
int MemberInvokeType(const ScriptFunc* func) {
    for (int i = 0; i < 3; ++i)
        if (g_memberRecords[i] == func) return i;
    return -1;
}

// ---- Where a text result may go at once ----

struct DirectStore {
    // Null means there is no direct target and the text must take the ordinary way through a
    // result token.
    ScriptVar* Var = nullptr;
    bool FollowingAssign = false;  // the := after the call is done here and skipped
};

// The output variable of a := line whose whole expression is this call, or the ordinary
// variable of a := that directly follows the call.
DirectStore FindDirectStore(Evaluation& ev, int ip) {
    DirectStore store;
    // The call's operands must already be popped, because Top is compared with 0 here and the
    // entry below Top is taken as the assignment's left side further down.
    if (ip + 1 == ev.End && ev.Top == 0 && ev.Output && !ev.OutputAssigned) {
        store.Var = ev.Output;
    } else if (ev.Code[ip + 1].Symbol == OpAssign && ev.Top > 0) {
        ExprToken* left = ev.Stack[ev.Top - 1];
        // Aliases are followed before the kind is tested. A variable of another kind is left to
        // the assignment operator itself.
        if (left->Symbol == TokVar && left->Var->Resolved()->Kind == KindNormal) {
            store.Var = left->Var;
            store.FollowingAssign = true;
        }
    }
    return store;
}

// After the text went into the store's variable: what is pushed and where evaluation goes on.
void CommitDirectStore(Evaluation& ev, int ip, const DirectStore& store, ExprToken*& result, int& next) {
    if (store.FollowingAssign) {
        // The result takes the slot of the skipped operator, as if that had run. In a := b := f()
        // the text goes into b, the token for b is pushed, and evaluation resumes at ip + 2, the
        // operator that assigns to a.
        ev.Pop();  // the assignment's left operand
        result = &ev.Slots[ip + 1];
        result->Symbol = TokVar;
        result->Var = store.Var;
        result->Link = ev.Code[ip + 1].Link;
        next = ip + 2;
    } else {
        // FindDirectStore tests this flag, so the output is not offered as a direct target a
        // second time. next stays as the caller set it.
        ev.OutputAssigned = true;
        result = &ev.Slots[ip];
        result->Symbol = TokVar;
        result->Var = store.Var;
        result->Link = nullptr;
    }
}

// True when no operator follows and no operand waits below. Like FindDirectStore, it is meaningful
// only after the call's own operands are popped.
bool IsWholeExpression(const Evaluation& ev, int ip) { return ip + 1 == ev.End && ev.Top == 0; }

// ---- Built-in functions ----

bool CallBuiltIn(Evaluation& ev, int ip, ScriptFunc* func, ExprToken** params, int count, int popCount,
                 ExprToken*& result, int& next) {
    ExprToken& res = ev.Slots[ip];
    // A routine that leaves Symbol alone therefore returns an integer.
    res.Symbol = TokInteger;
    const int invoke = MemberInvokeType(func);
    // The three member records share one routine, which learns the kind of access from Text: it
    // carries the small number itself, for example 2 for the third record, and is no readable
    // pointer then. Other routines find their function's name there.
    res.Text = invoke >= 0 ? reinterpret_cast<const wchar_t*>(uintptr_t(invoke)) : func->Name;
    res.Scratch = ev.Scratch;
    res.HeapText = nullptr;
    ev.Scratch[0] = L'\0';
    // Surplus arguments are not shown to the routine: with 5 given and 3 declared it sees 3.
    // popCount still removes all 5 from the stack.
    const int passed = count > int(func->DeclaredParams) ? int(func->DeclaredParams) : count;
    auto routine = reinterpret_cast<BuiltInFunction>(func->Entry);
    if (routine) routine(res, params, passed);
    else SetEmpty(res);
    // Popped only now because params points into this stack, and before FindDirectStore and
    // IsWholeExpression, which both read Top.
    ev.Top -= popCount;
    result = &res;
    if (RoutineFailurePending()) {
        // A script function the routine ran failed or exited: so does this thread.
        if (res.Symbol == TokObject) {
            ev.HasObjects = true;
        } else if ((res.Symbol == TokString || res.Symbol == TokRawOperand) && res.HeapText) {
            // The block has not been handed to Temps yet, so it has no other owner here.
            std::free(res.HeapText);
            SetEmpty(res);
        }
        ev.Failure = TakeRoutineFailure();
        return false;
    }

    if (res.Symbol == TokObject) {
        ev.HasObjects = true;
    } else if (res.Symbol == TokString || res.Symbol == TokRawOperand) {
        wchar_t* heap = res.HeapText;
        const wchar_t* text = res.Text ? res.Text : L"";
        bool lives = false;
        // From here the local pointer stands for the block, which goes to a variable, to Temps, or
        // is freed. Clearing the token keeps a second owner from appearing.
        res.HeapText = nullptr;
        if (heap) {
            // Only a text that begins at the start of its block can be handed over as a buffer.
            // One that begins further in keeps its block alive through Temps and is treated below
            // like any other text. The routine must have set Length whenever it set HeapText.
            if (text == heap) {
                const size_t length = res.Length;
                DirectStore store = FindDirectStore(ev, ip);
                if (store.Var) {
                    // The variable takes the block: no copy.
                    if (store.Var->AdoptBuffer(heap, length) != ExecResult::Ok) {
                        ev.Failure = ExecResult::Fail;
                        return false;
                    }
                    CommitDirectStore(ev, ip, store, result, next);
                    return true;
                }
                lives = true;
            }
            if (!ev.Temps.Keep(heap)) {
                std::free(heap);
                ev.OutOfMemory();
                return false;
            }
        }
        if (!*text) {
            SetEmpty(res);
        } else {
            // Text outside a kept block may lie in ev.Scratch, which the next built-in call
            // empties: in f(a) . g(b) the result of f would be lost, so it is copied. When nothing
            // is left to evaluate it may stay, unless it lies in the output variable's own buffer,
            // which the coming assignment writes to.
            const bool inPlace = lives || (IsWholeExpression(ev, ip) &&
                                           !(ev.Output && LiesInBuffer(*ev.Output->Resolved(), text)));
            if (!inPlace && !(text = CopyToTemp(ev, text, std::wcslen(text)))) return false;
            res.Symbol = TokRawOperand;
            res.Text = text;
            res.Aux = 0;
        }
    }
    res.Link = ev.Code[ip].Link;
    return true;
}

// ---- User-defined functions ----

bool IsInsertedDefault(const ExprToken& token, const ParamDecl& param) {
    // Tells whether a ByRef argument that is not a variable is merely the parameter's default,
    // which CallUserFunction accepts for optional parameters.
    switch (param.DefaultKind) {
    case DefaultInteger: return token.Symbol == TokInteger && token.Integer == param.Default.Integer;
    case DefaultFloat:
        // Compared bit by bit, so a NaN default matches itself, while 0.0 and -0.0 count as
        // different.
        return token.Symbol == TokFloat && std::memcmp(&token.Float, &param.Default.Float, sizeof(double)) == 0;
    case DefaultText:
        // Compared by address, not by content: the same words stored elsewhere do not match.
        return token.Symbol == TokString && token.Text == (param.Default.Text ? param.Default.Text : SharedEmptyText);
    default: return false;
    }
}

// The order is fixed: back up the locals, bind the parameters, run the body, secure the value,
// restore. Once BackupLocals has been passed, every way out goes through RestoreLocals, also for a
// first call, whose backup is still blank.
bool CallUserFunction(Evaluation& ev, int ip, ScriptFunc* func, ExprToken** params, int count, int popCount,
                      ExprToken*& result, int& next) {
    const int declared = func->Params ? int(func->DeclaredParams) : 0;
    // Extra arguments are ignored but still popped: 4 given and 2 declared binds 2 and removes 4.
    const int passed = count < declared ? count : declared;
    LocalBackup backup;
    // An outer call of the same function is still running and uses the same variable objects for
    // its locals.
    const bool layered = func->ActiveCalls > 0;
    if (layered) {
        // The caller's variables may be this function's own locals, which the backup is about
        // to empty: what goes by value is read now.
        for (int i = 0; i < passed; ++i) {
            // ByRef arguments stay variable tokens, since the binding below needs the variable and
            // not its value.
            if (params[i]->Symbol == TokVar && !func->Params[i].PassByRef) {
                VarToToken(*params[i]->Var, *params[i]);
                if (params[i]->Symbol == TokObject) ev.HasObjects = true;
            }
        }
        if (!BackupLocals(*func, backup)) {
            (void)ReportThreadError(ev.Line, Msg::OutOfMemory, func->Name);
            ev.Failure = ExecResult::Fail;
            return false;
        }
    }

    bool bound = true;
    // Covers the parameters the call gave nothing for: with 3 declared and 1 passed, indexes 1 and
    // 2 are set here and index 0 in the next loop.
    for (int i = passed; i < declared && bound; ++i) {
        const ParamDecl& param = func->Params[i];
        // Any alias left on the parameter is cut first, so the default lands in the parameter and
        // not in the variable it pointed to.
        if (param.PassByRef) MakePlain(*param.Var);
        if (AssignParamDefault(param) != ExecResult::Ok) {
            ev.Failure = ExecResult::Fail;
            bound = false;
        }
    }
    for (int i = 0; i < passed && bound; ++i) {
        const ParamDecl& param = func->Params[i];
        ScriptVar& var = *param.Var;
        ExprToken& token = *params[i];
        if (param.PassByRef) {
            if (token.Symbol == TokVar) {
                ScriptVar* target = token.Var->Resolved();
                // A recursive call may pass the parameter itself. Aliasing it to itself would make
                // a loop with no variable at its end.
                if (target != &var) {
                    var.Kind = KindAlias;
                    var.AliasTarget = target;
                }
                continue;
            }
            // With RequiredParams at 1, index 0 must be a variable, while index 1 may also carry
            // its default and is then filled like a by-value parameter.
            if (!(uint32_t(i) >= func->RequiredParams && IsInsertedDefault(token, param))) {
                ev.EndEmpty = true;  // a ByRef parameter needs a variable
                bound = false;
                break;
            }
            MakePlain(var);
        } else {
            MakePlain(var);
        }
        if (AssignToken(var, token) != ExecResult::Ok) {
            ev.Failure = ExecResult::Fail;
            bound = false;
        }
    }
    if (!bound) {
        RestoreLocals(*func, backup);
        return false;
    }
    // params points into the stack, so the operands are released only after they are all bound.
    ev.Top -= popCount;

    ExprToken holder{};
    InitResultHolder(holder);
    const ExecResult ran = RunFunctionBody(func, &holder);
    // Return may have stored an object or a block before the body failed, so the holder is
    // dropped. Exited is passed on as such, while Fatal is reported as Fail.
    if (ran == ExecResult::Fail || ran == ExecResult::Exited || ran == ExecResult::Fatal) {
        DropHolder(holder);
        RestoreLocals(*func, backup);
        ev.Failure = ran == ExecResult::Exited ? ExecResult::Exited : ExecResult::Fail;
        return false;
    }

    ExprToken& res = ev.Slots[ip];
    result = &res;
    bool ok = true;
    // These values do not depend on the locals' buffers. Copying the token also moves the object
    // reference to res, so the holder must not be dropped afterwards.
    if (holder.Symbol == TokInteger || holder.Symbol == TokFloat || holder.Symbol == TokObject) {
        res = holder;
        if (res.Symbol == TokObject) ev.HasObjects = true;
    } else {
        wchar_t* owned = holder.HeapText;
        const wchar_t* text = holder.Text ? holder.Text : L"";
        // Length is valid only together with an owned block; any other text is measured.
        const size_t length = owned ? holder.Length : std::wcslen(text);
        DirectStore store;
        if (ev.Command == CmdExpressionLine && ip + 1 == ev.End) {
            // Nothing uses the value.
        } else {
            store = FindDirectStore(ev, ip);
            // The restore below would overwrite a local of this very function.
            ScriptVar* target = store.Var ? store.Var->Resolved() : nullptr;
            // Example: inside f, x := f(n - 1) with x local. Without a direct store the text goes
            // to Temps, and the := runs after the restore has put x back.
            if (target && layered && target->IsLocal && !(target->Attributes & FlagStatic) &&
                CurrentThread().ActiveFunc == func)
                store.Var = nullptr;
            // A text that starts inside the target's own buffer, say at its third character, would
            // be copied onto itself while being read. One that starts exactly at Contents is let
            // through.
            if (store.Var && !owned && LiesInBuffer(*target, text) && text != target->Contents) store.Var = nullptr;
        }
        // For a call that stands alone as a line, a block moved out by Return would have no taker,
        // so it is freed here.
        if (ev.Command == CmdExpressionLine && ip + 1 == ev.End) {
            if (owned) std::free(owned);
            SetEmpty(res);
        } else if (store.Var) {
            // An owned block changes hands without a copy; other text is copied now, while the
            // locals it may lie in still hold it.
            const ExecResult stored = owned ? store.Var->AdoptBuffer(owned, length)
                                            : store.Var->AssignText(text, ptrdiff_t(length));
            if (stored != ExecResult::Ok) {
                ev.Failure = ExecResult::Fail;
                ok = false;
            } else {
                CommitDirectStore(ev, ip, store, result, next);
            }
        } else if (length == 0) {
            if (owned) std::free(owned);
            SetEmpty(res);
        } else {
            // Secured before the locals it may lie in are emptied.
            if (owned) {
                if (!ev.Temps.Keep(owned)) {
                    std::free(owned);
                    ev.OutOfMemory();
                    ok = false;
                }
            } else if (!(text = CopyToTemp(ev, text, length))) {
                ok = false;
            }
            if (ok) {
                res.Symbol = TokRawOperand;
                res.Text = owned ? owned : text;
                res.Aux = 0;
            }
        }
    }
    RestoreLocals(*func, backup);
    if (!ok) return false;
    // If the following := was done here, result is that operator's slot and already carries its
    // Link.
    if (result == &res) res.Link = ev.Code[ip].Link;
    return true;
}

}  // namespace

ExecResult AssignParamDefault(const ParamDecl& param) {
    ScriptVar& var = *param.Var;
    switch (param.DefaultKind) {
    case DefaultInteger: return var.AssignInteger(param.Default.Integer);
    case DefaultFloat: return var.AssignFloat(param.Default.Float);
    // A null default text counts as empty, in step with IsInsertedDefault, which expects the
    // shared empty text in that case.
    case DefaultText: return var.AssignText(param.Default.Text ? param.Default.Text : L"");
    default: return var.AssignText();
    }
}

// Leaves the holder owning nothing, so a second call does no harm. Text is not reset and may point
// into the freed block, so it must not be read until it is set again.
void DropHolder(ExprToken& holder) {
    if (holder.Symbol == TokObject) DropTokenRef(holder.Object);
    else if (holder.Symbol == TokString && holder.HeapText) std::free(holder.HeapText);
    holder.Symbol = TokString;
    holder.HeapText = nullptr;
}


// Turns an alias back into an empty variable of its own without touching the variable it pointed
// to. One that is not an alias keeps its value.
void MakePlain(ScriptVar& var) {
    if (var.Kind != KindAlias) return;
    var.Kind = KindNormal;
    var.ByteLength = 0;
    // Only the static mark survives. Leftover flags for a cached number or stale text would
    // describe a value that is gone.
    var.Attributes &= FlagStatic;
    // The shared empty text belongs to many variables and must not be written to. A block of the
    // variable's own is kept for reuse.
    if (var.Capacity && var.Contents != SharedEmptyText) var.Contents[0] = L'\0';
}

// This and the next two return null if the record could not be allocated.
ScriptFunc* MemberGetRoutine() { return MemberRecord(InvokeGet); }
ScriptFunc* MemberSetRoutine() { return MemberRecord(InvokeSet); }
ScriptFunc* MemberCallRoutine() { return MemberRecord(InvokeCall); }

void SetObjectInvokeRoutine(BuiltInFunction routine) {
    g_objectRoutine = routine ? routine : NoObjectRoutine;
    // Records already handed out are switched too, and later ones read g_objectRoutine when built,
    // so the routine may be set before or after the first request.
    for (ScriptFunc* func : g_memberRecords)
        if (func) func->Entry = reinterpret_cast<void*>(g_objectRoutine);
}


bool CallFunction(Evaluation& ev, int ip, ExprToken*& result, int& next) {
    const ArgRef* record = ev.Code[ip].Call;
    const int count = record->ActualParams;
    const bool dynamic = record->Position == nullptr;  // the terminator of a built name's list
    const int popCount = count + (dynamic ? 1 : 0);
    // Too few operands end the expression with an empty result instead of a failure.
    if (ev.Top < popCount) {
        ev.EndEmpty = true;
        return false;
    }
    ExprToken** params = &ev.Stack[ev.Top - count];
    ScriptFunc* func = static_cast<ScriptFunc*>(record->Target);
    if (dynamic) {
        // For a built name the token naming the function lies below its arguments. With 2
        // arguments popCount is 3: the arguments start at Top - 2 and the function token is at Top
        // - 3. A token of another kind gives a null function.
        const ExprToken* bound = ev.Stack[ev.Top - popCount];
        func = bound->Symbol == TokDoubleDeref ? bound->Func : nullptr;
    }
    if (!func) {  // a function the script cannot have (the built-in table lacks it)
        // The arguments are thrown away and an empty value takes their place, so the rest of the
        // expression still runs.
        ev.Top -= popCount;
        result = &ev.Slots[ip];
        SetEmpty(*result);
        result->Link = ev.Code[ip].Link;
        return true;
    }
    if (func->BuiltIn) return CallBuiltIn(ev, ip, func, params, count, popCount, result, next);
    return CallUserFunction(ev, ip, func, params, count, popCount, result, next);
}

// Sets the state StoreReturnValue reads as nothing stored yet: a string without a heap block. A
// body that ends without storing a value thus yields empty text.
void InitResultHolder(ExprToken& holder) {
    holder.Symbol = TokString;
    holder.Text = L"";
    holder.Aux = 0;
    holder.HeapText = nullptr;
}

ExecResult StoreReturnValue(ExprToken& holder, ScriptLine* line) {
    // The expression already handed over a number, an object or a long text.
    if (holder.Symbol != TokString || holder.HeapText) return ExecResult::Ok;
    holder.Text = L"";
    holder.Aux = 0;
    if (line->ArgCount == 0) return ExecResult::Ok;
    const LineArg& arg = line->Args[0];
    // Only an argument that is one plain variable reference is examined as a variable, which lets
    // its object, number or buffer go back without being turned into text.
    ScriptVar* var = arg.HoldsExpression ? nullptr : SoleReferenceVar(arg);
    if (!var && arg.Kind == ReadVarArg) var = ArgVariable(0);
    if (var) {
        ScriptVar* target = var->Resolved();
        if (target->Kind == KindNormal) {
            if (IObject* object = target->HeldObject()) {
                // The holder needs a reference of its own, because the local's may end when the
                // locals are emptied.
                AddTokenRef(object);
                holder.Symbol = TokObject;
                holder.Object = object;
                return ExecResult::Ok;
            }
            // A number whose text was never made goes back as the number.
            if ((target->Attributes & FlagTextStale) && (target->Attributes & FlagIntCached)) {
                holder.Symbol = TokInteger;
                holder.Integer = target->IntValue;
                return ExecResult::Ok;
            }
            // Reached only if no integer is cached, so a variable with both numbers goes back as
            // the integer.
            if ((target->Attributes & FlagTextStale) && (target->Attributes & FlagFloatCached)) {
                holder.Symbol = TokFloat;
                holder.Float = target->FloatValue;
                return ExecResult::Ok;
            }
            // A long text in a local's own heap block moves to the caller: the block would be
            // freed when the call's locals are emptied anyway.
            const size_t length = target->ByteLength / sizeof(wchar_t);
            // var == target rules out a ByRef parameter, whose text belongs to another variable
            // that must keep it; a static must keep its value for the next call. With 2-byte
            // characters, 128 bytes give length 64 and the block moves, while 126 bytes give 63
            // and the text takes the ordinary way.
            if (var == target && target->IsLocal && !(target->Attributes & FlagStatic) &&
                target->AllocKind == AllocHeap && target->Capacity && target->Contents != SharedEmptyText &&
                length >= 64) {
                holder.Text = target->Contents;
                holder.Length = length;
                holder.HeapText = target->Contents;
                // The variable must look as if it never had a block, or emptying the locals would
                // free the one the holder now owns.
                target->Contents = SharedEmptyText;
                target->Capacity = 0;
                target->ByteLength = 0;
                target->Attributes &= FlagStatic;
                return ExecResult::Ok;
            }
        }
    }
    // The expanded text stays where it is until the caller has copied it: nothing runs in
    // between.
    holder.Text = ArgText(0);
    return ExecResult::Ok;
}
