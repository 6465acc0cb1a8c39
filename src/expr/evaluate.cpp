// Stand-in for the expression evaluator until it exists: an expression argument that is a
// pure number or a single variable yields its text; anything else ends the thread with a
// message that names what is missing. Function calls cannot happen yet, so the result
// holder routines only report.
#include "expr/evaluate.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "core/error_report.h"
#include "loader/arg_refs.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

// Turns one argument into its result in a fixed order: trim the text, match it against a single
// variable reference or a pure number, then deliver the value. An assignment line stores it
// straight in the output variable, a condition becomes "1" or empty text, and other lines get the
// value's text in the expansion buffer. MakeRoom has to run before anything is written at the
// cursor, because it may move the buffer and the cursor with it. A null return comes with a result
// other than Ok.
constexpr size_t BufferGranule = 16384;

// The view points into the caller's text and is not terminated at its trimmed end, so users must
// pass its size along.
std::wstring_view Trimmed(const wchar_t* text, size_t length) {
    std::wstring_view view(text ? text : L"", text ? length : 0);
    while (!view.empty() && (view.front() == L' ' || view.front() == L'\t')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == L' ' || view.back() == L'\t')) view.remove_suffix(1);
    return view;
}

// The variable the whole expression consists of, or none.
ScriptVar* LoneVariable(const LineArg& arg, std::wstring_view text) {
    const ArgRef* refs = ArgRefs(arg);
    // A null Position ends the list, so this demands exactly one reference. Function calls are
    // ruled out before Target is cast to a variable.
    if (!refs || !refs[0].Position || refs[1].Position || refs[0].CallsFunction || !refs[0].Target) return nullptr;
    // The reference must cover the whole trimmed text: in "x+1" it spans 1 of 3 characters and is
    // refused.
    if (refs[0].Position != text.data() || refs[0].RefLength != text.size()) return nullptr;
    return static_cast<ScriptVar*>(refs[0].Target);
}

bool TextIsTrue(std::wstring_view text) {
    if (text.empty()) return false;
    // Settles texts such as "5" or "abc" without parsing; a leading zero, sign or point falls
    // through to the numeric test, where "0.5" is true.
    if (text[0] > L'0') return true;
    if (text == L"0") return false;
    if (ClassifyNumber(text, true, false, true, false) == NotNumeric) return true;
    return TextToFloat(text) != 0.0;
}

bool VarIsTrue(ScriptVar& var) {
    ScriptVar* target = var.Resolved();
    if (target->HeldObject()) return true;
    NumberClass kind = target->NumericKind();
    if (kind == NumberInteger) return target->ToInteger(false) != 0;
    if (kind == NumberFloat) return target->ToFloat(false) != 0.0;
    return target->GetText() != 0;
}

// Room for `chars` characters plus terminator at the cursor, keeping `extra` after them.
bool MakeRoom(wchar_t*& cursor, wchar_t*& base, size_t& size, size_t chars, size_t extra) {
    size_t used = base ? size_t(cursor - base) : 0;
    size_t needed = used + chars + 1 + extra;
    if (base && needed <= size) return true;
    // Sizes count characters and round up to whole granules: 16501 needed gives 32768.
    size_t newSize = (needed + BufferGranule - 1) / BufferGranule * BufferGranule;
    auto* block = static_cast<wchar_t*>(std::malloc(newSize * sizeof(wchar_t)));
    if (!block) return false;
    if (base && used) std::memcpy(block, base, used * sizeof(wchar_t));
    // The old block is released only once its used part is copied, so a failed allocation leaves
    // buffer and cursor unchanged. A base passed in must therefore come from malloc.
    std::free(base);
    base = block;
    size = newSize;
    cursor = block + used;
    return true;
}

}  // namespace

wchar_t* EvaluateExpression(ScriptLine* line, int argIndex, ExecResult& result, ExprToken* valueToken,
                            wchar_t*& cursor, wchar_t*& bufferBase, size_t& bufferSize, ScriptVar** argVars,
                            size_t extraSpace) {
    (void)valueToken;
    result = Ok;
    const LineArg& arg = line->Args[argIndex];
    std::wstring_view text = Trimmed(arg.Text, arg.Length);
    ScriptVar* var = LoneVariable(arg, text);
    const bool number = !var && IsPureNumber(text);
    if (!var && !number) {
        result = ReportLineError(line, L"This expression needs the expression evaluator, which is not available yet."
                                       L"  The current thread will exit.",
                                 ErrorKind::Error, arg.Text);
        // The reporter may return Ok, but a null return must not be paired with success.
        if (result == Ok) result = Fail;
        return nullptr;
    }

    const CommandId id = line->Command;
    if (id == CmdAssignExpr && argIndex == 1 && argVars && argVars[0]) {
        ExecResult assigned = var ? argVars[0]->AssignVar(*var) : argVars[0]->AssignText(text.data(), ptrdiff_t(text.size()));
        if (assigned != Ok) {
            result = Fail;
            return nullptr;
        }
        // Success needs a non-null pointer; the cursor stays put since nothing went into the
        // buffer.
        static wchar_t empty[1] = L"";
        return empty;
    }

    const bool condition = id == CmdIfExpression || id == CmdWhile;
    // A condition reserves one character whatever the value's length, as only "1" or nothing is
    // written.
    size_t length = condition ? 1 : var ? var->GetText() : text.size();
    if (!MakeRoom(cursor, bufferBase, bufferSize, length, extraSpace)) {
        result = ReportLineError(line, L"Out of memory.  The current thread will exit.");
        if (result == Ok) result = Fail;
        return nullptr;
    }
    wchar_t* out = cursor;
    if (condition) {
        length = (var ? VarIsTrue(*var) : TextIsTrue(text)) ? 1 : 0;
        if (length) cursor[0] = L'1';
    } else if (var) {
        // The length is taken again from the actual read, so the terminator and cursor follow the
        // text really written, not the room reserved.
        length = var->GetText(cursor, length + 1);
    } else {
        std::memcpy(cursor, text.data(), length * sizeof(wchar_t));
    }
    cursor[length] = L'\0';
    cursor += length + 1;
    return out;
}

void InitResultHolder(ExprToken& holder) { (void)holder; }

ExecResult StoreReturnValue(ExprToken& holder, ScriptLine* line) {
    (void)holder;
    return ReportLineError(line, L"Function calls need the expression evaluator, which is not available yet."
                                 L"  The current thread will exit.");
}
