// The expression evaluator: a stack machine over the postfix array the compiler made. Each
// compiled token is copied into a slot of its own, so the array is never written; an
// operator writes its result into its own slot. Also the delivery of the final value to
// the line (output variable, condition text, Return value, or text in the expansion buffer).
#include <windows.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/chars.h"
#include "base/messages.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "expr/evaluate.h"
#include "expr/evaluator_internal.h"
#include "loader/arg_refs.h"
#include "names/functions.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/script_var.h"

namespace {

constexpr size_t BufferGranule = 16384;
// A Return value at least this long is handed to the caller in a heap block of its own, so
// that a variable can adopt it instead of copying it again.
constexpr size_t HandOverChars = 64;
// Expressions of fewer compiled tokens than this evaluate in arrays of the frame.
constexpr int SmallExpressionTokens = 12;

void SetInteger(ExprToken& token, int64_t value) {
    token.Symbol = TokInteger;
    token.Integer = value;
}

void SetFloat(ExprToken& token, double value) {
    token.Symbol = TokFloat;
    token.Float = value;
}

void SetVar(ExprToken& token, ScriptVar* var) {
    token.Symbol = TokVar;
    token.Var = var;
}

// Truncation toward zero; out of range gives the processor's indefinite integer.
int64_t Truncate(double value) {
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(value);
}

int64_t ToIntegerAs(ExprToken& token, NumberClass kind) {
    if (token.Symbol == TokVar) return token.Var->ToInteger(kind == NumberInteger);
    return TokenToInteger(token);
}

double ToFloatAs(ExprToken& token, NumberClass kind) {
    if (token.Symbol == TokVar) return token.Var->ToFloat(kind == NumberFloat);
    return TokenToFloat(token);
}


// The runtime's case-insensitive order: only A-Z fold (to lower case).
int CompareAsciiNoCase(const wchar_t* a, size_t an, const wchar_t* b, size_t bn) {
    const size_t n = an < bn ? an : bn;
    for (size_t i = 0; i < n; ++i) {
        const wchar_t x = AsciiLower(a[i]), y = AsciiLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return an == bn ? 0 : an < bn ? -1 : 1;
}

int CompareOrdinal(const wchar_t* a, size_t an, const wchar_t* b, size_t bn) {
    const size_t n = an < bn ? an : bn;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return an == bn ? 0 : an < bn ? -1 : 1;
}

bool IsComparison(uint32_t op) { return op >= OpEqual && op <= OpLessEqual; }

}  // namespace

bool LiesInBuffer(const ScriptVar& var, const wchar_t* text) {
    if (var.Kind != KindNormal || !var.Capacity || var.Contents == SharedEmptyText) return false;
    return text >= var.Contents && text < var.Contents + var.Capacity / sizeof(wchar_t);
}

void Evaluation::OutOfMemory() {
    (void)ReportThreadError(Line, Msg::OutOfMemory);
    Failure = ExecResult::Fail;
}

const wchar_t* CopyToTemp(Evaluation& ev, const wchar_t* text, size_t chars) {
    wchar_t* copy = ev.Temps.Allocate(chars);
    if (!copy) {
        ev.OutOfMemory();
        return nullptr;
    }
    std::memcpy(copy, text, chars * sizeof(wchar_t));
    copy[chars] = L'\0';
    return copy;
}

namespace {

// ---- Binary operators ----

bool TextRules(Evaluation& ev, uint32_t op, ExprToken& left, ExprToken& right, ExprToken& out) {
    wchar_t leftBuffer[NumberTextChars], rightBuffer[NumberTextChars];
    size_t ln = 0, rn = 0;
    const wchar_t* lt = TokenText(left, leftBuffer, &ln);
    const wchar_t* rt = TokenText(right, rightBuffer, &rn);
    if (op == OpConcat) {
        wchar_t* joined = ev.Temps.Allocate(ln + rn);
        if (!joined) {
            ev.OutOfMemory();
            return false;
        }
        std::memcpy(joined, lt, ln * sizeof(wchar_t));
        std::memcpy(joined + ln, rt, rn * sizeof(wchar_t));
        joined[ln + rn] = L'\0';
        // A quoted operand keeps the result from ever counting as a number.
        out.Symbol = (left.Symbol == TokString || right.Symbol == TokString) ? TokString : TokRawOperand;
        out.Text = joined;
        out.Aux = 0;
        return true;
    }
    if (!IsComparison(op)) {
        SetEmpty(out);  // arithmetic on text: a quoted string is never a number
        return true;
    }
    const uint8_t mode = CurrentThread().CaseSenseMode;  // 0 Off, 1 On, 2 Locale
    int order;
    if (op == OpEqualCase) order = CompareOrdinal(lt, ln, rt, rn);
    else if (op == OpEqual) order = mode == 0 ? CompareAsciiNoCase(lt, ln, rt, rn) : lstrcmpiW(lt, rt);
    else if (mode == 0) order = CompareAsciiNoCase(lt, ln, rt, rn);
    else if (mode == 2) order = lstrcmpiW(lt, rt);
    else order = CompareOrdinal(lt, ln, rt, rn);
    bool value;
    switch (op) {
    case OpEqual:
    case OpEqualCase: value = order == 0; break;
    case OpNotEqual: value = order != 0; break;
    case OpGreater: value = order > 0; break;
    case OpLess: value = order < 0; break;
    case OpGreaterEqual: value = order >= 0; break;
    default: value = order <= 0; break;
    }
    SetInteger(out, value);
    return true;
}

void IntegerRules(uint32_t op, int64_t a, int64_t b, ExprToken& out) {
    const uint64_t ua = uint64_t(a), ub = uint64_t(b);
    switch (op) {
    case OpAdd: SetInteger(out, int64_t(ua + ub)); return;
    case OpSubtract: SetInteger(out, int64_t(ua - ub)); return;
    case OpMultiply: SetInteger(out, int64_t(ua * ub)); return;
    case OpFloorDivide:
        if (b == 0) SetEmpty(out);
        else SetInteger(out, (a == INT64_MIN && b == -1) ? INT64_MIN : a / b);
        return;
    case OpEqual:
    case OpEqualCase: SetInteger(out, a == b); return;
    case OpNotEqual: SetInteger(out, a != b); return;
    case OpGreater: SetInteger(out, a > b); return;
    case OpLess: SetInteger(out, a < b); return;
    case OpGreaterEqual: SetInteger(out, a >= b); return;
    case OpLessEqual: SetInteger(out, a <= b); return;
    case OpBitAnd: SetInteger(out, a & b); return;
    case OpBitOr: SetInteger(out, a | b); return;
    case OpBitXor: SetInteger(out, a ^ b); return;
    case OpShiftLeft: {
        const unsigned count = unsigned(b & 0xFF);
        SetInteger(out, count >= 64 ? 0 : int64_t(ua << count));
        return;
    }
    case OpShiftRight: {
        const unsigned count = unsigned(b & 0xFF);
        SetInteger(out, count >= 64 ? (a < 0 ? -1 : 0) : (a >> count));
        return;
    }
    case OpPower: {
        if (a == 0 && b < 0) {
            SetEmpty(out);
            return;
        }
        double result = std::pow(std::fabs(double(a)), double(b));
        if (a < 0 && (b & 1)) result = -result;
        if (b >= 0) SetInteger(out, Truncate(result));
        else SetFloat(out, result);
        return;
    }
    default: SetEmpty(out); return;
    }
}

void FloatRules(uint32_t op, double a, double b, ExprToken& out) {
    switch (op) {
    case OpAdd: SetFloat(out, a + b); return;
    case OpSubtract: SetFloat(out, a - b); return;
    case OpMultiply: SetFloat(out, a * b); return;
    case OpDivide:
        if (b == 0.0) SetEmpty(out);
        else SetFloat(out, a / b);
        return;
    case OpFloorDivide:
        if (b == 0.0) SetEmpty(out);
        else SetFloat(out, std::floor(a / b));
        return;
    case OpEqual:
    case OpEqualCase: SetInteger(out, a == b); return;
    case OpNotEqual: SetInteger(out, a != b); return;
    case OpGreater: SetInteger(out, a > b); return;
    case OpLess: SetInteger(out, a < b); return;
    case OpGreaterEqual: SetInteger(out, a >= b); return;
    case OpLessEqual: SetInteger(out, a <= b); return;
    case OpPower: {
        if (a == 0.0 && b < 0.0) {
            SetEmpty(out);
            return;
        }
        if (a < 0.0) {
            if (b != std::floor(b)) {
                SetEmpty(out);
                return;
            }
            double result = std::pow(-a, b);
            if (std::fmod(b, 2.0) != 0.0) result = -result;
            SetFloat(out, result);
            return;
        }
        SetFloat(out, std::pow(a, b));
        return;
    }
    default: SetEmpty(out); return;
    }
}

// The integer a token is without any conversion: an integer, or a variable whose integer is
// cached (such a variable holds no object and counts as an integer).
inline bool QuickInteger(const ExprToken& token, int64_t& value) {
    if (token.Symbol == TokInteger) {
        value = token.Integer;
        return true;
    }
    if (token.Symbol == TokVar) {
        const ScriptVar* var = token.Var->Resolved();
        if (var->Attributes & FlagIntCached) {
            value = var->IntValue;
            return true;
        }
    }
    return false;
}

bool Binary(Evaluation& ev, uint32_t op, ExprToken& left, ExprToken& right, ExprToken& out) {
    // The common case, two integers, goes straight to the integer rules.
    int64_t a, b;
    if (op != OpDivide && op != OpConcat && QuickInteger(left, a) && QuickInteger(right, b)) {
        IntegerRules(op, a, b, out);
        return true;
    }
    if (op == OpEqual || op == OpEqualCase || op == OpNotEqual) {
        IObject* a = TokenObject(left);
        IObject* b = TokenObject(right);
        if (a || b) {
            SetInteger(out, (a == b) == (op != OpNotEqual));
            return true;
        }
    }
    if (op == OpConcat) return TextRules(ev, op, left, right, out);
    const NumberClass lk = TokenNumericKind(left);
    const NumberClass rk = lk ? TokenNumericKind(right) : NotNumeric;
    if (!lk || !rk) return TextRules(ev, op, left, right, out);
    const bool bitwise = op == OpBitOr || op == OpBitXor || op == OpBitAnd || op == OpShiftLeft || op == OpShiftRight;
    if (bitwise || (lk == NumberInteger && rk == NumberInteger && op != OpDivide))
        IntegerRules(op, ToIntegerAs(left, lk), ToIntegerAs(right, rk), out);
    else
        FloatRules(op, ToFloatAs(left, lk), ToFloatAs(right, rk), out);
    return true;
}

// The last concatenation of a := line writes straight into the output variable: appended
// in place for x := x . y, else built in the variable's buffer. False when that cannot be
// done safely (an operand lies in that buffer); the caller concatenates as usual.
bool ConcatIntoOutput(Evaluation& ev, ExprToken& left, ExprToken& right, bool& failed) {
    ScriptVar* out = ev.Output->Resolved();
    if (out->Kind != KindNormal) return false;
    wchar_t leftBuffer[NumberTextChars], rightBuffer[NumberTextChars];
    size_t ln = 0, rn = 0;
    const wchar_t* lt = TokenText(left, leftBuffer, &ln);
    const wchar_t* rt = TokenText(right, rightBuffer, &rn);
    if (left.Symbol == TokVar && left.Var->Resolved() == out) return out->AppendIfRoom(rt, rn);
    if ((right.Symbol == TokVar && right.Var->Resolved() == out) || LiesInBuffer(*out, lt) || LiesInBuffer(*out, rt)) return false;
    if (ln + rn == 0) {
        failed = out->AssignText() != ExecResult::Ok;
        return true;
    }
    if (out->AssignText(nullptr, ptrdiff_t(ln + rn)) != ExecResult::Ok) {
        failed = true;
        return true;
    }
    wchar_t* dest = out->Contents;
    std::memcpy(dest, lt, ln * sizeof(wchar_t));
    std::memcpy(dest + ln, rt, rn * sizeof(wchar_t));
    dest[ln + rn] = L'\0';
    return true;
}

// ---- Unary operators ----

void Unary(uint32_t op, ExprToken& operand, ExprToken& out) {
    switch (op) {
    case OpNegate: {
        const NumberClass kind = TokenNumericKind(operand);
        if (kind == NumberInteger) SetInteger(out, int64_t(0 - uint64_t(ToIntegerAs(operand, kind))));
        else if (kind == NumberFloat) SetFloat(out, -ToFloatAs(operand, kind));
        else SetEmpty(out);
        return;
    }
    case OpBang:
    case OpNotWord: SetInteger(out, !TokenIsTrue(operand)); return;
    case OpBitNot: {
        const NumberClass kind = TokenNumericKind(operand);
        if (!kind) {
            SetEmpty(out);
            return;
        }
        // The operand's integer value: a float truncated, a text read as an integer (so that
        // 1.0e3 is 1, as it is for the other bitwise operators).
        const int64_t value = ToIntegerAs(operand, kind);
        // A value that fits 32 unsigned bits is inverted in those bits only: ~0 is 4294967295.
        if (value >= 0 && value <= 0xFFFFFFFFLL) SetInteger(out, ~value & 0xFFFFFFFFLL);
        else SetInteger(out, ~value);
        return;
    }
    case OpAddress: {
        if (IObject* object = TokenObject(operand)) {
            SetInteger(out, int64_t(reinterpret_cast<uintptr_t>(object)));
        } else if (operand.Symbol == TokVar) {
            ScriptVar* var = operand.Var->Resolved();
            var->MarkNoCache();  // the script may now change the text behind the variable's back
            SetInteger(out, int64_t(reinterpret_cast<uintptr_t>(var->ContentsPointer(false))));
        } else {
            SetEmpty(out);
        }
        return;
    }
    case OpDeref: {
        const NumberClass kind = TokenNumericKind(operand);
        if (!kind) {
            SetEmpty(out);
            return;
        }
        const int64_t address = kind == NumberInteger ? ToIntegerAs(operand, kind) : Truncate(ToFloatAs(operand, kind));
        if (address < 256 || address > 0xFFFFFFFFLL) {
            SetInteger(out, 0);
            return;
        }
        const void* at = reinterpret_cast<const void*>(uintptr_t(address));
        // An unreadable address reads as 0 instead of ending the program.
        SetInteger(out, IsBadReadPtr(at, 1) ? 0 : *static_cast<const uint8_t*>(at));
        return;
    }
    default: SetEmpty(out); return;
    }
}

// ++ and -- before or after a variable. False after a reported failure.
bool Step(Evaluation& ev, uint32_t op, ExprToken& operand, ExprToken& out) {
    if (operand.Symbol != TokVar) {
        SetEmpty(out);
        return true;
    }
    ScriptVar* var = operand.Var->Resolved();
    const bool prefix = op == OpPreIncrement || op == OpPreDecrement;
    const int delta = (op == OpPreIncrement || op == OpPostIncrement) ? 1 : -1;
    const NumberClass kind = var->NumericKind();
    ExecResult result;
    if (kind == NotNumeric) {
        result = var->AssignText();
        if (prefix && var->Kind == KindNormal) SetVar(out, var);
        else SetEmpty(out);
    } else if (kind == NumberInteger) {
        const int64_t old = var->ToInteger(true);
        const int64_t now = int64_t(uint64_t(old) + uint64_t(int64_t(delta)));
        result = var->AssignInteger(now);
        if (!prefix) SetInteger(out, old);
        else if (var->Kind == KindNormal) SetVar(out, var);
        else SetInteger(out, now);
    } else {
        const double old = var->ToFloat(true);
        const double now = old + delta;
        result = var->AssignFloat(now);
        if (!prefix) SetFloat(out, old);
        else if (var->Kind == KindNormal) SetVar(out, var);
        else SetFloat(out, now);
    }
    if (result != ExecResult::Ok) {
        ev.Failure = ExecResult::Fail;
        return false;
    }
    return true;
}

// := and the compound assignments. `result` is set to the token to push.
bool Assignment(Evaluation& ev, uint32_t op, ExprToken& left, ExprToken& right, ExprToken& slot,
                ExprToken*& result) {
    result = &slot;
    if (left.Symbol != TokVar) {
        SetEmpty(slot);  // only a variable can be assigned
        return true;
    }
    ScriptVar* var = left.Var;
    ScriptVar* target = var->Resolved();
    ExprToken* value = &right;
    if (op != OpAssign) {
        if (op == OpAssignConcat) {
            wchar_t buffer[NumberTextChars];
            size_t length = 0;
            const wchar_t* text = TokenText(right, buffer, &length);
            if (target->AppendIfRoom(text, length)) {
                SetVar(slot, var);
                return true;
            }
            // A long text that outgrew its buffer: the buffer grows in place instead of the
            // whole text being joined in a temporary and copied back.
            if (target->Kind == KindNormal && target->AllocKind == AllocHeap && target->Capacity &&
                !(target->Attributes & (FlagHoldsObject | FlagClipImage | FlagTextStale)) &&
                !LiesInBuffer(*target, text)) {
                if (target->AppendGrowing(text, length) != ExecResult::Ok) {
                    ev.Failure = ExecResult::Fail;
                    return false;
                }
                SetVar(slot, var);
                return true;
            }
        }
        if (!Binary(ev, CompoundBaseOperator(op), left, right, slot)) return false;
        value = &slot;
    }
    ExecResult stored = AssignToken(*var, *value);
    if (stored != ExecResult::Ok) {
        ev.Failure = ExecResult::Fail;
        return false;
    }
    // The clipboard's result is the value given, not what the clipboard made of it.
    if (target->Kind == KindClipboard) result = value;
    else SetVar(slot, var);
    return true;
}

// ---- Operands ----

// A variable that must be read through GetText (environment fallback, built-in getters).
bool ReadPlainVar(Evaluation& ev, ExprToken& slot) {
    if (slot.Aux == FastVarLoopIndex) {
        SetInteger(slot, CurrentThread().LoopIndex);
        return true;
    }
    if (slot.Aux == FastVarEventInfo) {
        SetInteger(slot, int64_t(uint32_t(CurrentThread().EventInfo)));
        return true;
    }
    ScriptVar* var = slot.Var->Resolved();
    if (var->Kind == KindNormal && ((var->Attributes & (FlagHoldsObject | FlagTextStale)) || var->ByteLength)) {
        SetVar(slot, var);
        return true;
    }
    const size_t bound = var->GetText();
    if (bound == 0) {
        if (var->Kind == KindNormal) SetVar(slot, var);
        else SetEmpty(slot);
        return true;
    }
    wchar_t* text = ev.Temps.Allocate(bound);
    if (!text) {
        ev.OutOfMemory();
        return false;
    }
    const size_t length = var->GetText(text, bound + 1);
    text[length < bound ? length : bound] = L'\0';
    slot.Symbol = TokRawOperand;
    slot.Text = text;
    slot.Aux = 0;
    return true;
}

// A name built from literal parts and the texts of variables: a variable, or the function a
// dynamic call names. False when the evaluation ends.
bool ReadBuiltName(Evaluation& ev, ExprToken& slot) {
    wchar_t name[MaxVarNameLength + 1];
    size_t length = 0;
    bool tooLong = false;
    const wchar_t* literal = slot.Text;
    const ArgRef* ref = slot.DerefList;
    auto append = [&](const wchar_t* text, size_t n) {
        if (tooLong || length + n > MaxVarNameLength) {
            tooLong = true;
            return;
        }
        std::memcpy(name + length, text, n * sizeof(wchar_t));
        length += n;
    };
    for (; ref->Position; ++ref) {
        append(literal, size_t(ref->Position - literal));
        literal = ref->Position + ref->RefLength;
        auto* var = static_cast<ScriptVar*>(ref->Target);
        if (!var || tooLong) continue;
        const size_t bound = var->GetText();
        if (length + bound <= MaxVarNameLength) {
            length += var->GetText(name + length, MaxVarNameLength + 1 - length);
            continue;
        }
        // Built-in texts report an upper bound: read into a block of that size first.
        auto* text = static_cast<wchar_t*>(std::malloc((bound + 1) * sizeof(wchar_t)));
        if (!text) {
            ev.OutOfMemory();
            return false;
        }
        append(text, var->GetText(text, bound + 1));
        std::free(text);
    }
    append(literal, std::wcslen(literal));
    const bool call = ref->CallsFunction;
    if (tooLong || length == 0) {
        if (call) {
            ev.EndEmpty = true;
            return false;
        }
        SetEmpty(slot);
        return true;
    }
    name[length] = L'\0';
    if (call) {
        ScriptFunc* func = LookupFunction(name, length);
        if (!func || ref->ActualParams < func->RequiredParams) {
            ev.EndEmpty = true;
            return false;
        }
        slot.Func = func;  // stays under the parameters until its OpCall
        return true;
    }
    ScriptVar* var = LookupVariable(name, length, ScopeRequest::Any);
    if (!var) var = ResolveVariable(name, length, ScopeRequest::Default);
    if (!var) {
        ev.Failure = ExecResult::Fail;  // reported by the variable lists
        return false;
    }
    if (var->Resolved()->Kind == KindNormal) SetVar(slot, var);
    else SetEmpty(slot);
    return true;
}

// ---- Delivery ----

// Writes `length` characters of `text` (none: only makes room) at the cursor, keeping
// `extra` characters free after them; the buffer is replaced by a larger one when needed.
// The text may lie in the buffer's free part. Null after reporting.
wchar_t* WriteAtCursor(Evaluation& ev, const wchar_t* text, size_t length, wchar_t*& cursor, wchar_t*& base,
                       size_t& size, size_t extra) {
    const size_t used = base ? size_t(cursor - base) : 0;
    const size_t needed = used + length + 1 + extra;
    if (!base || needed > size) {
        const size_t newSize = (needed + BufferGranule - 1) / BufferGranule * BufferGranule;
        auto* block = static_cast<wchar_t*>(std::malloc(newSize * sizeof(wchar_t)));
        if (!block) {
            ev.OutOfMemory();
            return nullptr;
        }
        if (used) std::memcpy(block, base, used * sizeof(wchar_t));
        if (text && length) std::memcpy(block + used, text, length * sizeof(wchar_t));  // before the old block goes
        std::free(base);
        base = block;
        size = newSize;
        cursor = block + used;
    } else if (text && length) {
        std::memmove(cursor, text, length * sizeof(wchar_t));
    }
    wchar_t* out = cursor;
    out[text ? length : 0] = L'\0';
    cursor += length + 1;
    return out;
}

wchar_t* WriteValue(Evaluation& ev, ExprToken* value, wchar_t*& cursor, wchar_t*& base, size_t& size, size_t extra) {
    if (!value) return WriteAtCursor(ev, L"", 0, cursor, base, size, extra);
    if (value->Symbol == TokVar) {
        ScriptVar* var = value->Var->Resolved();
        if (var->Kind != KindNormal && var->Kind != KindClipboard) {
            // Produced on demand: written straight into the buffer.
            const size_t bound = var->GetText();
            wchar_t* out = WriteAtCursor(ev, nullptr, bound, cursor, base, size, extra);
            if (!out) return nullptr;
            const size_t length = var->GetText(out, bound + 1);
            cursor = out + length + 1;
            return out;
        }
    }
    wchar_t buffer[NumberTextChars];
    size_t length = 0;
    const wchar_t* text = TokenText(*value, buffer, &length);
    return WriteAtCursor(ev, text, length, cursor, base, size, extra);
}

void ReleaseSlots(Evaluation& ev) {
    if (!ev.HasObjects) return;
    for (int i = 0; i <= ev.End; ++i)
        if (ev.Slots[i].Symbol == TokObject) {
            DropTokenRef(ev.Slots[i].Object);
            ev.Slots[i].Symbol = TokString;
        }
}

}  // namespace

wchar_t* EvaluateExpression(ScriptLine* line, int argIndex, ExecResult& result, ExprToken* valueToken,
                            wchar_t*& cursor, wchar_t*& bufferBase, size_t& bufferSize, ScriptVar** argVars,
                            size_t extraSpace, ValueWanted wanted) {
    result = ExecResult::Ok;
    const LineArg& arg = line->Args[argIndex];
    const auto* code = static_cast<const ExprToken*>(arg.Compiled);
    int end = 0;
    if (code)
        while (code[end].Symbol != OpEnd) ++end;

    // The free part of the line's buffer holds temporaries until the result is written.
    wchar_t* tail = bufferBase ? cursor : nullptr;
    const size_t tailChars = bufferBase ? bufferSize - size_t(cursor - bufferBase) : 0;
    Evaluation ev(tail, tailChars);
    ev.Line = line;
    ev.Command = line->Command;
    ev.Code = code;
    ev.End = end;
    // Sized to this expression, so that recursion through function calls costs little stack;
    // a short expression uses a small array of the frame instead.
    ExprToken smallSlots[SmallExpressionTokens];
    ExprToken* smallStack[SmallExpressionTokens];
    if (end < SmallExpressionTokens) {
        ev.Slots = smallSlots;
        ev.Stack = smallStack;
    } else {
        ev.Slots = static_cast<ExprToken*>(alloca(size_t(end + 1) * sizeof(ExprToken)));
        ev.Stack = static_cast<ExprToken**>(alloca(size_t(end + 1) * sizeof(ExprToken*)));
    }
    for (int i = 0; i <= end; ++i) ev.Slots[i].Symbol = TokString;
    if (ev.Command == CmdAssignExpr && argIndex == 1 && argVars && argVars[0]) ev.Output = argVars[0];

    int ip = 0;
    while (code && ip < end) {
        const ExprToken& token = code[ip];
        ExprToken* r = &ev.Slots[ip];
        int next = ip + 1;
        const uint32_t symbol = token.Symbol;
        if (symbol < TokDoubleDeref) {
            *r = token;
        } else if (symbol == TokDoubleDeref) {
            *r = token;
            if (token.Aux == FastVarNone) {
                // An ordinary variable that has a value is read in place (as ReadPlainVar would).
                ScriptVar* var = token.Var->Resolved();
                if (var->Kind == KindNormal && ((var->Attributes & (FlagHoldsObject | FlagTextStale)) || var->ByteLength))
                    SetVar(*r, var);
                else if (!ReadPlainVar(ev, *r))
                    break;
            } else if (token.Aux < FastVarTagLimit) {
                if (!ReadPlainVar(ev, *r)) break;
            } else {
                if (!ReadBuiltName(ev, *r)) break;
                if (r->Symbol == TokDoubleDeref) {  // a dynamic call's function waits for its OpCall
                    ev.Push(r);
                    ip = next;
                    continue;
                }
            }
        } else if (symbol == OpCall) {
            if (!CallFunction(ev, ip, r, next)) break;
        } else if (symbol == OpTernaryElse) {
            if (!token.Link || ev.Top == 0) {
                ip = next;
                continue;
            }
            r = ev.Pop();
            r->Link = token.Link;  // the ternary's value feeds a && || or ? after it
        } else {
            if (ev.Top == 0) {
                ev.EndEmpty = true;
                break;
            }
            ExprToken* right = ev.Pop();
            if (right->Symbol >= TokStackBase) {
                ev.EndEmpty = true;
                break;
            }
            r->Link = token.Link;
            switch (symbol) {
            case OpComma:  // a comma list keeps its first value
                ip = next;
                continue;
            case OpTernaryIf: {
                // Reached after the then-branch: its value is the result; the else-branch is skipped.
                r = right;
                r->Link = token.Link ? token.Link->Link : nullptr;
                if (token.Link) next = ev.IndexOf(token.Link) + 1;
                break;
            }
            case OpAnd:
            case OpOr:  // the left operand was consumed by the short-circuit test
                SetInteger(*r, TokenIsTrue(*right));
                break;
            case OpNegate:
            case OpBang:
            case OpNotWord:
            case OpBitNot:
            case OpAddress:
            case OpDeref:
                Unary(symbol, *right, *r);
                break;
            case OpPreIncrement:
            case OpPreDecrement:
            case OpPostIncrement:
            case OpPostDecrement:
                if (!Step(ev, symbol, *right, *r)) goto finished;
                break;
            default: {
                if (ev.Top == 0) {
                    ev.EndEmpty = true;
                    goto finished;
                }
                ExprToken* left = ev.Pop();
                if (left->Symbol >= TokStackBase) {
                    ev.EndEmpty = true;
                    goto finished;
                }
                if (IsAssignmentSymbol(symbol)) {
                    if (!Assignment(ev, symbol, *left, *right, *r, r)) goto finished;
                    if (r != &ev.Slots[ip]) r->Link = token.Link;
                    break;
                }
                if (symbol == OpConcat && next == end && ev.Top == 0 && ev.Output && !ev.OutputAssigned) {
                    bool failed = false;
                    if (ConcatIntoOutput(ev, *left, *right, failed)) {
                        if (failed) {
                            ev.Failure = ExecResult::Fail;
                            goto finished;
                        }
                        ev.OutputAssigned = true;
                        SetVar(*r, ev.Output);
                        break;
                    }
                }
                if (!Binary(ev, symbol, *left, *right, *r)) goto finished;
                break;
            }
            }
        }

        // A left operand of && or ||, or a condition of ?, decides where evaluation goes.
        while (r && r->Link) {
            const int target = ev.IndexOf(r->Link);
            const uint32_t at = code[target].Symbol;
            const bool truth = TokenIsTrue(*r);
            if (at == OpTernaryIf) {
                if (!truth) next = target + 1;  // true: the then-branch follows directly
                r = nullptr;
                break;
            }
            if ((at == OpOr && truth) || (at == OpAnd && !truth)) {
                ExprToken* decided = &ev.Slots[target];
                SetInteger(*decided, truth);
                decided->Link = code[target].Link;
                r = decided;
                next = target + 1;
                continue;
            }
            r = nullptr;  // the right operand decides
        }
        if (r) ev.Push(r);
        ip = next;
    }

finished:
    wchar_t* text = nullptr;
    if (ev.Failure == ExecResult::Ok) {
        ExprToken* value = (!ev.EndEmpty && ev.Top == 1) ? ev.Stack[0] : nullptr;
        static wchar_t noText[1] = L"";
        switch (ev.Command) {
        case CmdExpressionLine:
            text = noText;
            break;
        case CmdIfExpression:
        case CmdWhile: {
            const bool truth = value && TextIsTrue(*value);
            text = WriteAtCursor(ev, L"1", truth ? 1 : 0, cursor, bufferBase, bufferSize, extraSpace);
            break;
        }
        default:
            if (ev.Output) {
                if (!ev.OutputAssigned) {
                    ExprToken empty{};
                    SetEmpty(empty);
                    if (AssignToken(*ev.Output, value ? *value : empty) != ExecResult::Ok) {
                        ev.Failure = ExecResult::Fail;
                        break;
                    }
                }
                text = noText;
                break;
            }
            if (valueToken && value && wanted == ValueWanted::Integer && value->Symbol == TokInteger) {
                *valueToken = *value;
                valueToken->Link = nullptr;
                text = noText;
                break;
            }
            if (valueToken && value && wanted == ValueWanted::Any) {
                if (value->Symbol == TokInteger || value->Symbol == TokFloat) {
                    *valueToken = *value;
                    valueToken->Link = nullptr;
                    text = noText;
                    break;
                }
                if (IObject* object = TokenObject(*value)) {
                    AddTokenRef(object);
                    valueToken->Symbol = TokObject;
                    valueToken->Object = object;
                    valueToken->Link = nullptr;
                    text = noText;
                    break;
                }
                wchar_t buffer[NumberTextChars];
                size_t length = 0;
                const wchar_t* resultText = TokenText(*value, buffer, &length);
                if (length >= HandOverChars) {
                    // The caller adopts or keeps this block instead of copying the text again.
                    auto* block = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
                    if (block) {
                        std::memcpy(block, resultText, length * sizeof(wchar_t));
                        block[length] = L'\0';
                        valueToken->Symbol = TokString;
                        valueToken->Text = block;
                        valueToken->Length = length;
                        valueToken->HeapText = block;
                        text = block;
                        break;
                    }
                }
            }
            text = WriteValue(ev, value, cursor, bufferBase, bufferSize, extraSpace);
            break;
        }
    }
    ReleaseSlots(ev);
    ev.Temps.Release();
    if (ev.Failure != ExecResult::Ok || !text) {
        result = ev.Failure != ExecResult::Ok ? ev.Failure : ExecResult::Fail;
        return nullptr;
    }
    return text;
}
