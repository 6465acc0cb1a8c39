/*
 * Runs a script function on behalf of the program and turns its result into plain numbers.
 * CallFunctionWithIntegers wraps its integers as NativeArg values and hands them to
 * CallFunctionWithArgs, which saves the locals when a call is already active, binds the parameters
 * one by one, runs the body into a holder token and restores. ReadHolder must empty the holder
 * before the locals are restored, because returned text may still lie in one of them.
 */
#include "expr/native_call.h"

#include <cstdlib>

#include "exec/execute_lines.h"
#include "expr/evaluate.h"
#include "expr/evaluator_internal.h"
#include "expr/expr_token.h"
#include "names/functions.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

// The most arguments the program itself passes (a message monitor's four).
constexpr int MaxNativeArgs = 8;

// A null `value` means the call gave no such argument, so the declared default is used. The
// variable is made plain before either assignment, ByRef parameters included: a native argument
// brings no variable to alias.
ExecResult BindParameter(const ParamDecl& param, const NativeArg* value) {
    ScriptVar& var = *param.Var;
    MakePlain(var);
    if (value) return value->Text ? var.AssignText(value->Text) : var.AssignInteger(value->Integer);
    switch (param.DefaultKind) {
        case DefaultInteger: return var.AssignInteger(param.Default.Integer);
        case DefaultFloat: return var.AssignFloat(param.Default.Float);
        case DefaultText: return var.AssignText(param.Default.Text ? param.Default.Text : L"");
        default: return var.AssignText();
    }
}

// Takes over what the holder owns: an object's reference is dropped, and heap text is freed once
// converted. A returned "0" sets HasValue with Value 0, while empty text leaves HasValue false.
void ReadHolder(ExprToken& holder, NativeCallResult& out) {
    switch (holder.Symbol) {
        case TokInteger:
            out.HasValue = true;
            out.Value = holder.Integer;
            out.Number = double(holder.Integer);
            break;
        case TokFloat:
            out.HasValue = true;
            out.Value = int64_t(holder.Float);
            out.Number = holder.Float;
            break;
        case TokObject:
            out.HasValue = true;  // an object counts as an answer; its value is 0
            DropTokenRef(holder.Object);
            break;
        default: {
            const wchar_t* text = holder.HeapText ? holder.HeapText : holder.Text;
            if (text && *text) {
                out.HasValue = true;
                out.Value = TextToInteger(text);
                out.Number = TextToFloat(text);
            }
            if (holder.HeapText) std::free(holder.HeapText);
            break;
        }
    }
    holder.Symbol = TokString;
    holder.HeapText = nullptr;
}

}  // namespace

NativeCallResult CallFunctionWithIntegers(ScriptFunc* func, const int64_t* args, int count) {
    NativeArg values[MaxNativeArgs];
    // Ten integers are cut to eight without an error.
    if (count > MaxNativeArgs) count = MaxNativeArgs;
    for (int i = 0; i < count; ++i) values[i].Integer = args[i];
    return CallFunctionWithArgs(func, values, count);
}

NativeCallResult CallFunctionWithArgs(ScriptFunc* func, const NativeArg* args, int count) {
    NativeCallResult out;
    if (!func || func->BuiltIn) {
        out.Outcome = ExecResult::Fail;
        return out;
    }
    LocalBackup backup;
    if (func->ActiveCalls > 0 && !BackupLocals(*func, backup)) {
        out.Outcome = ExecResult::Fail;
        return out;
    }
    const int declared = func->Params ? int(func->DeclaredParams) : 0;
    for (int i = 0; i < declared; ++i) {
        if (BindParameter(func->Params[i], i < count ? &args[i] : nullptr) != ExecResult::Ok) {
            RestoreLocals(*func, backup);
            out.Outcome = ExecResult::Fail;
            return out;
        }
    }
    ExprToken holder{};
    InitResultHolder(holder);
    // Passed on as it is: a body ended by Return can give Returned here instead of Ok.
    out.Outcome = RunFunctionBody(func, &holder);
    ReadHolder(holder, out);
    RestoreLocals(*func, backup);
    return out;
}
