// The assignment commands: the legacy = with its own expansion, :=, and the arithmetic
// forms += -= *= /= including date arithmetic with a time unit.
#include <string>
#include <string_view>

#include "base/chars.h"
#include "base/messages.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "events/thread_vars.h"
#include "commands/command_routines.h"
#include "values/error_level.h"
#include "exec/prepare_args.h"
#include "exec/timestamps.h"
#include "loader/arg_refs.h"
#include "loader/command_table.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/builtin_vars.h"
#include "values/clipboard_access.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {



// The output variable of a line whose arguments were not expanded (the legacy =).
ScriptVar* OutputVariable(ScriptLine* line) {
    if (line->ArgCount == 0) return nullptr;
    const LineArg& arg = line->Args[0];
    // A reference to a fixed variable is stored in the argument itself; other arguments have their
    // variable looked up by name now.
    if (arg.Kind != PlainTextArg && !IsDynamicVarArg(arg)) return static_cast<ScriptVar*>(arg.Refs);
    return ResolveDynamicVar(line, 0);
}

// A variable's text as a view; texts produced on demand go through `scratch`.
std::wstring_view VarText(ScriptVar& var, std::wstring& scratch) {
    ScriptVar* target = var.Resolved();
    if (target->Kind == KindNormal) {
        wchar_t* text = target->ContentsPointer(true);
        // ByteLength counts bytes, two to a character. The view points into the variable, so it
        // must not be used after the variable changes.
        return std::wstring_view(text, target->ByteLength / 2);
    }
    // The first call measures and the second copies. Its result sets the final size, since the
    // text may come out shorter than measured. The extra 1 is the terminator's place, which a
    // wstring has beyond its size.
    scratch.resize(target->GetText());
    scratch.resize(target->GetText(scratch.data(), scratch.size() + 1));
    return scratch;
}

// IsFloat tells which of the two values counts; the other stays zero.
struct Number {
    bool IsFloat = false;
    int64_t Integer = 0;
    double Float = 0.0;
};

// Text that is not a number counts as the integer its leading digits make.
Number NumberOfText(std::wstring_view text) {
    Number number;
    if (ClassifyNumber(text, ScriptNumber) == NumberFloat) {
        number.IsFloat = true;
        number.Float = TextToFloat(text);
    } else {
        number.Integer = TextToInteger(text);
    }
    return number;
}

// A normal variable is asked for its numeric kind and value directly; other kinds have their text
// produced and parsed.
Number NumberOfVar(ScriptVar& var) {
    ScriptVar* target = var.Resolved();
    if (target->Kind == KindNormal) {
        Number number;
        switch (target->NumericKind()) {
        case NumberFloat:
            number.IsFloat = true;
            number.Float = target->ToFloat(true);
            return number;
        case NumberInteger:
            number.Integer = target->ToInteger(true);
            return number;
        default:
            number.Integer = TextToInteger(std::wstring_view(target->ContentsPointer(true), target->ByteLength / 2));
            return number;
        }
    }
    std::wstring scratch;
    return NumberOfText(VarText(var, scratch));
}

// Tries the sources in order: an integer already evaluated, a variable, a literal integer, and
// last the argument's text.
Number NumberOfArg(const ScriptLine* line, int index) {
    if (const int64_t* value = ArgIntegerValue(index)) {
        Number number;
        number.Integer = *value;
        return number;
    }
    if (ScriptVar* var = ArgVariable(index)) {
        // A built-in or clipboard variable's text was just fetched into the slot: it is not
        // produced a second time.
        ScriptVar* target = var->Resolved();
        if (target->Kind == KindNormal) return NumberOfVar(*var);
        // The loop counter is taken from the thread as a number, which spares parsing its text.
        if (IsLoopIndexVar(*target)) {
            Number number;
            number.Integer = CurrentThread().LoopIndex;
            return number;
        }
        return NumberOfText(std::wstring_view(ArgText(index), ArgLength(line, index)));
    }
    if (const int64_t* literal = ArgLiteral(line, index)) {
        Number number;
        number.Integer = *literal;
        return number;
    }
    return NumberOfText(std::wstring_view(ArgText(index), ArgLength(line, index)));
}

// Integers beyond 2^53 in size may be rounded here.
double AsDouble(const Number& n) { return n.IsFloat ? n.Float : double(n.Integer); }

ExecResult DateArithmetic(ScriptLine* line, ScriptVar& out, wchar_t unit) {
    std::wstring scratch;
    // Copied into a string of its own, because out is both the operand and the variable that gets
    // the result.
    std::wstring contents(VarText(out, scratch));
    // AssignArithmetic comes here for += and -= alone, so a command other than CmdAddAssign is a
    // subtraction. Adding yields a timestamp, subtracting a count of units, and a failed
    // calculation empties the variable.
    if (line->Command == CmdAddAssign) {
        wchar_t stamp[TimestampBufferSize];
        size_t length = AddToTimestamp(contents, ArgToFloat(line, 1), unit, stamp);
        return length ? out.AssignText(stamp, ptrdiff_t(length)) : out.AssignText();
    }
    int64_t difference;
    if (!SubtractTimestamps(contents, std::wstring_view(ArgText(1), ArgLength(line, 1)), unit, difference))
        return out.AssignText();
    return out.AssignInteger(difference);
}

}  // namespace

ExecResult AssignCommand(ScriptLine* line) {
    ScriptVar* out = OutputVariable(line);
    if (!out) return ExecResult::Fail;
    // A missing or empty value clears the variable.
    if (line->ArgCount < 2 || line->Args[1].Length == 0) return out->AssignText();
    const LineArg& value = line->Args[1];
    if (const int64_t* literal = ArgLiteral(line, 1)) return out->AssignInteger(*literal);

    const bool autoTrim = CurrentThread().AutoTrim != 0;
    if (ScriptVar* source = SoleReferenceVar(value)) {
        ScriptVar* target = source->Resolved();
        // Tested ahead of the text path, because an image of all formats would be lost in an
        // expansion to text.
        if (target->Kind == KindClipboardAll) return AssignClipboardAll(*out);
        if (target->Attributes & FlagClipImage) return out->AssignVar(*source);
        // With AutoTrim on, an ordinary variable falls through to the expansion below, where its
        // outer blanks can be removed.
        if (target->Kind == KindNormal && (!autoTrim || (target->Attributes & FlagTextStale)))
            return out->AssignVar(*source);
    }

    // Expanded into a scratch text first, which also covers a value that refers to the
    // output variable itself.
    static std::wstring expanded;
    // Sized to an upper bound first, then cut to the length really written. Being static, the
    // string keeps its memory from one assignment to the next.
    expanded.resize(ExpandedLengthBound(value));
    expanded.resize(ExpandArgInto(value, expanded.data(), expanded.size()));
    std::wstring_view text(expanded);
    if (autoTrim) {
        while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
        while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    }
    // With AutoTrim on, the value "  a b " is stored as "a b": the blank inside stays.
    return out->AssignText(text.data(), ptrdiff_t(text.size()));
}

// Unlike AssignCommand, this runs after the arguments were expanded, so the output variable comes
// from ArgVariable, and no blanks are trimmed.
ExecResult AssignExprCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (!out) return ExecResult::Fail;
    if (line->ArgCount < 2) return out->AssignText();
    const LineArg& value = line->Args[1];
    if (value.HoldsExpression) return ExecResult::Ok;  // the evaluation already stored the result
    if (const int64_t* literal = ArgLiteral(line, 1)) return out->AssignInteger(*literal);
    // An argument that is not plain text has its variable in the expanded slot; plain text counts
    // as a variable if it is one sole reference.
    ScriptVar* source = value.Kind != PlainTextArg ? ArgVariable(1) : SoleReferenceVar(value);
    if (source) {
        if (source->Resolved()->Kind == KindClipboardAll) return AssignClipboardAll(*out);
        return out->AssignVar(*source);
    }
    return out->AssignText(ArgText(1), ptrdiff_t(ArgLength(line, 1)));
}

namespace {

enum class Arithmetic : uint8_t { Add, Sub, Mult, Div };

// += -= *= /=: the variable's number and the argument's, in floating point when either is.
ExecResult AssignArithmetic(ScriptLine* line, Arithmetic op) {
    ScriptVar* out = ArgVariable(0);
    if (!out) return ExecResult::Fail;
    // The third argument matters for += and -= alone. If it names no time unit, the line goes on
    // as ordinary arithmetic.
    if ((op == Arithmetic::Add || op == Arithmetic::Sub) && line->ArgCount >= 3) {
        if (wchar_t unit = TimeUnitOf(std::wstring_view(ArgText(2), ArgLength(line, 2))))
            return DateArithmetic(line, *out, unit);
    }

    const Number left = NumberOfVar(*out);
    const Number right = NumberOfArg(line, 1);
    // One floating-point operand is enough: 1 and 0.5 add up to 1.5, while 7 / 2 with two integers
    // gives 3.
    if (left.IsFloat || right.IsFloat) {
        const double a = AsDouble(left), b = AsDouble(right);
        switch (op) {
        case Arithmetic::Add: return out->AssignFloat(a + b);
        case Arithmetic::Sub: return out->AssignFloat(a - b);
        case Arithmetic::Mult: return out->AssignFloat(a * b);
        // Division by zero empties the variable instead of storing an infinity; the integer branch
        // below does the same.
        default: return b == 0.0 ? out->AssignText() : out->AssignFloat(a / b);
        }
    }
    // 64-bit arithmetic wraps around, as the script's integers do.
    const uint64_t a = uint64_t(left.Integer), b = uint64_t(right.Integer);
    switch (op) {
    case Arithmetic::Add: return out->AssignInteger(int64_t(a + b));
    case Arithmetic::Sub: return out->AssignInteger(int64_t(a - b));
    case Arithmetic::Mult: return out->AssignInteger(int64_t(a * b));
    default:
        if (right.Integer == 0) return out->AssignText();
        // Signed division would overflow for INT64_MIN, which stops the program on x86; negating
        // the unsigned value gives INT64_MIN back.
        if (right.Integer == -1) return out->AssignInteger(int64_t(0 - a));  // INT64_MIN / -1 wraps
        return out->AssignInteger(left.Integer / right.Integer);
    }
}

}  // namespace

ExecResult AddAssignCommand(ScriptLine* line) { return AssignArithmetic(line, Arithmetic::Add); }
ExecResult SubAssignCommand(ScriptLine* line) { return AssignArithmetic(line, Arithmetic::Sub); }
ExecResult MultAssignCommand(ScriptLine* line) { return AssignArithmetic(line, Arithmetic::Mult); }
ExecResult DivAssignCommand(ScriptLine* line) { return AssignArithmetic(line, Arithmetic::Div); }

// The expression was evaluated while the arguments were expanded.
ExecResult ExpressionLineCommand(ScriptLine*) { return ExecResult::Ok; }
