#include "exec/prepare_args.h"
#include "base/messages.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/error_report.h"
#include "expr/evaluate.h"
#include "loader/arg_refs.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/number_text.h"
#include "values/script_var.h"
#include "expr/expr_token.h"
#include "values/builtin_vars.h"
#include "values/value_settings.h"

namespace {

const wchar_t EmptyText[] = L"";

// The slots of the line expanded last.
const wchar_t* g_texts[MaxArgSlots];
ScriptVar* g_vars[MaxArgSlots];
size_t g_lengths[MaxArgSlots];
int g_count = 0;

// An expression argument whose value was an integer keeps the integer, and its text is made
// only when a command asks for it (ArgText, ArgLength): the arithmetic commands read the
// number and never need the text. The text is made while the line still runs, so under the
// same number format as at expansion.
int64_t g_integers[MaxArgSlots];
uint32_t g_integerPending = 0;  // bit i: slot i's text is still to be made from g_integers[i]
wchar_t g_integerTexts[MaxArgSlots][NumberTextChars];

void MakeIntegerText(int index) {
    g_integerPending &= ~(1u << index);
    g_lengths[index] = FormatInteger(g_integers[index], CurrentNumberFormat().IntegerFormat,
                                     g_integerTexts[index], NumberTextChars);
    g_texts[index] = g_integerTexts[index];
}

// The one buffer every line's arguments are written into. A line takes it while it
// expands (so that lines run by functions inside its expressions make their own) and
// gives it back afterwards.
struct ExpansionBuffer {
    wchar_t* Base = nullptr;
    size_t Size = 0;  // characters
};
ExpansionBuffer g_expansion;

constexpr size_t BufferGranule = 16384;

// Buffers that nested lines gave back, kept for the next nested line: the lines of a
// function called from an expression run while the calling line holds the buffer, and
// would otherwise allocate and free one on every call. Only ordinary sizes are kept, so
// that one huge expansion does not stay allocated.
constexpr int MaxSpareBuffers = 8;
constexpr size_t SpareBufferMaxChars = 4 * BufferGranule;
ExpansionBuffer g_spares[MaxSpareBuffers];
int g_spareCount = 0;

void ReleaseBuffer(wchar_t* base, size_t size) {
    if (!base) return;
    if (size <= SpareBufferMaxChars && g_spareCount < MaxSpareBuffers) {
        g_spares[g_spareCount++] = {base, size};
        return;
    }
    std::free(base);
}


enum class Source : uint8_t {
    Empty,       // an output variable, or nothing
    InPlace,     // the argument's own text, or an input variable's buffer
    CopyVar,     // an input variable whose text must be fetched (built-in, environment, ...)
    Expand,      // plain text with references
    Expression,
};

bool IsSoleReference(const LineArg& arg, const ArgRef* refs) {
    return refs && refs[0].Position == arg.Text && refs[0].RefLength == arg.Length && !refs[0].CallsFunction &&
           refs[0].Target && !refs[1].Position;
}

bool IsOutputOf(const ScriptLine* line, const ScriptVar* var, ScriptVar* const* vars, int count) {
    const ScriptVar* target = var->Resolved();
    for (int i = 0; i < count; ++i)
        if (vars[i] && IsOutputVarParam(line->Command, i + 1) && vars[i]->Resolved() == target) return true;
    return false;
}

// An ordinary variable's text is read where it lies, unless it is empty and would read as
// an environment variable, or the command writes this variable while still reading it.
bool UsableInPlace(const ScriptLine* line, ScriptVar* var, ScriptVar* const* vars, int count) {
    ScriptVar* target = var->Resolved();
    if (target->Kind != KindNormal) return false;
    if (target->ByteLength == 0 && !(target->Attributes & (FlagTextStale | FlagHoldsObject)) && !ValueConfig().NoEnv)
        return false;
    return !(CommandRow(line->Command).HasOutputVars() && IsOutputOf(line, var, vars, count));
}

// Lines that read a lone ordinary variable themselves and leave its text slot unused:
// x := y copies y with its cached number (AssignVar), and Return y hands back a number
// whose text was never made. Expanding y would make its text now, in the format in force
// now, and the value would go on as that text.
bool TextSlotUnused(const ScriptLine* line, int index, const ScriptVar* var, bool returnsValue) {
    const ScriptVar* target = var->Resolved();
    if (target->Kind != KindNormal) return false;
    if (line->Command == CmdAssignExpr) return index == 1;
    return line->Command == CmdReturn && returnsValue && index == 0 && (target->Attributes & FlagTextStale);
}

bool SoleReferenceUnread(const ScriptLine* line, int index, const ArgRef* refs, bool returnsValue) {
    return IsSoleReference(line->Args[index], refs) &&
           TextSlotUnused(line, index, static_cast<const ScriptVar*>(refs[0].Target), returnsValue);
}

// x += y with an ordinary variable or A_Index: the arithmetic commands read y's number from
// the variable (its cache, or its own text), never the expanded text, so the text is not
// made (a number's text would be formatted only to be read back).
bool NumberReadInPlace(const ScriptLine* line, ScriptVar* source) {
    if (!IsArithmeticAssignCommand(line->Command) || line->ArgCount != 2) return false;
    const ScriptVar* target = source->Resolved();
    return target->Kind == KindNormal || IsLoopIndexName(target);
}

bool NumberReadFromVariable(const ScriptLine* line, int index) {
    const CommandId id = line->Command;
    return !IsOutputVarParam(id, index + 1) && !IsOutputVarParam(id, 1) && !CommandRow(id).HasOutputVars();
}

const int64_t* LiteralCell(const LineArg& arg) {
    if (!arg.Compiled || arg.HoldsExpression || arg.Kind != PlainTextArg || ArgRefs(arg)) return nullptr;
    return static_cast<const int64_t*>(arg.Compiled);
}

bool GrowBuffer(size_t needed) {
    if (g_expansion.Size >= needed) return true;
    if (!g_expansion.Base && g_spareCount) {
        g_expansion = g_spares[--g_spareCount];
        if (g_expansion.Size >= needed) return true;
    }
    size_t size = (needed + BufferGranule - 1) / BufferGranule * BufferGranule;
    std::free(g_expansion.Base);
    g_expansion.Base = static_cast<wchar_t*>(std::malloc(size * sizeof(wchar_t)));
    g_expansion.Size = g_expansion.Base ? size : 0;
    return g_expansion.Base != nullptr;
}

// A line gives its buffer back; whatever nested lines left there in the meantime goes.
void GiveBackBuffer(wchar_t* base, size_t size) {
    if (g_expansion.Base && g_expansion.Base != base) ReleaseBuffer(g_expansion.Base, g_expansion.Size);
    g_expansion.Base = base;
    g_expansion.Size = size;
}

}  // namespace

ScriptVar* SoleReferenceVar(const LineArg& arg) {
    if (arg.Kind != PlainTextArg || arg.HoldsExpression) return nullptr;
    const ArgRef* refs = ArgRefs(arg);
    return IsSoleReference(arg, refs) ? static_cast<ScriptVar*>(refs[0].Target) : nullptr;
}

size_t ExpandedLengthBound(const LineArg& arg) {
    const ArgRef* refs = ArgRefs(arg);
    size_t total = arg.Length;
    for (const ArgRef* ref = refs; ref && ref->Position; ++ref) {
        if (ref->CallsFunction || !ref->Target) continue;
        total -= ref->RefLength;
        total += static_cast<ScriptVar*>(ref->Target)->GetText();
    }
    return total;
}

size_t ExpandArgInto(const LineArg& arg, wchar_t* out, size_t capacity) {
    size_t length = 0;
    auto copy = [&](const wchar_t* from, size_t count) {
        if (count > capacity - length) count = capacity - length;
        std::memcpy(out + length, from, count * sizeof(wchar_t));
        length += count;
    };
    const wchar_t* text = arg.Text ? arg.Text : EmptyText;
    const wchar_t* end = text + arg.Length;
    const wchar_t* pending = text;
    for (const ArgRef* ref = ArgRefs(arg); ref && ref->Position; ++ref) {
        if (ref->CallsFunction || !ref->Target) continue;
        copy(pending, size_t(ref->Position - pending));
        length += static_cast<ScriptVar*>(ref->Target)->GetText(out + length, capacity - length + 1);
        pending = ref->Position + ref->RefLength;
    }
    if (pending < end) copy(pending, size_t(end - pending));
    out[length] = L'\0';
    return length;
}

ExecResult ResolveArgVars(ScriptLine* line, ScriptVar** vars) {
    const int count = line->ArgCount < MaxArgSlots ? line->ArgCount : MaxArgSlots;
    const CommandId id = line->Command;
    const LineArg* args = line->Args;
    const wchar_t* firstText = count ? args[0].Text : nullptr;
    const size_t firstLength = count ? args[0].Length : 0;
    for (int i = 0; i < count; ++i) {
        const LineArg& arg = args[i];
        vars[i] = nullptr;
        if (arg.Kind != PlainTextArg) {
            vars[i] = IsDynamicVarArg(arg) ? ResolveDynamicVar(line, i) : static_cast<ScriptVar*>(arg.Refs);
            if (!vars[i]) return ExecResult::Fail;
        } else if (arg.Length && ArgRefs(arg) && !arg.HoldsExpression &&
                   (IsOutputVarParam(id, i + 1) ||
                    IsInputVarParam(id, i + 1, firstText ? firstText : L"", firstLength))) {
            // A variable parameter whose name is built from references.
            vars[i] = ResolveDynamicVar(line, i);
            if (!vars[i]) return ExecResult::Fail;
        }
    }
    return ExecResult::Ok;
}

namespace {

// The argument at `index` is an expression and the only one that needs expanding.
bool IsLoneExpression(const ScriptLine* line, int index) {
    const LineArg& arg = line->Args[index];
    return arg.Kind == PlainTextArg && arg.HoldsExpression && !IsOutputVarParam(line->Command, index + 1);
}

// The shape of most expression lines (:=, Return, an expression line, an IF expression,
// While): one expression, after an output variable named at load time or nothing. The
// general expansion below would come to the same slots, with far more steps.
ExecResult PrepareLoneExpression(ScriptLine* line, int index, ScriptVar* output, ExprToken* valueToken) {
    // The arithmetic commands (x += expression) take an integer result as the number itself.
    ExprToken integer;
    const bool integerWanted = !valueToken && IsArithmeticAssignCommand(line->Command);
    if (integerWanted) {
        integer.Symbol = TokString;
        valueToken = &integer;
    }
    if (1 > ValueConfig().MaxMemBytes) return ReportThreadError(line, Msg::MemoryLimitReached);
    if (!GrowBuffer(BufferGranule)) return ReportThreadError(line, Msg::OutOfMemory);
    wchar_t* base = g_expansion.Base;
    size_t size = g_expansion.Size;
    g_expansion.Base = nullptr;
    g_expansion.Size = 0;
    wchar_t* cursor = base;
    ScriptVar* vars[2] = {output, nullptr};
    ExecResult result = ExecResult::Ok;
    wchar_t* text = EvaluateExpression(line, index, result, valueToken, cursor, base, size, vars, 0,
                                       integerWanted ? ValueWanted::Integer : ValueWanted::Any);
    if (!text) {
        GiveBackBuffer(base, size);
        return result == ExecResult::Ok ? ExecResult::Fail : result;
    }
    if (index == 1) {
        g_texts[0] = EmptyText;
        g_lengths[0] = 0;
        g_vars[0] = output;
    }
    g_vars[index] = nullptr;
    g_count = index + 1;
    if (integerWanted && integer.Symbol == TokInteger) {
        g_integers[index] = integer.Integer;
        g_integerPending |= 1u << index;
    } else {
        g_texts[index] = text;
        g_lengths[index] = *text ? std::wcslen(text) : 0;
    }
    GiveBackBuffer(base, size);
    return ExecResult::Ok;
}

// An output variable named at load time followed by one %name% reference that is not a
// variable parameter (x += y, x += A_Index): the reference's text is fetched into the buffer
// as the general expansion would, and a number parameter also gets the variable.
bool IsOutputAndReference(const ScriptLine* line) {
    const LineArg& first = line->Args[0];
    const LineArg& second = line->Args[1];
    if (first.Kind != WriteVarArg || IsDynamicVarArg(first) || !first.Refs) return false;
    if (second.Kind != PlainTextArg || second.HoldsExpression || !second.Length) return false;
    const CommandId id = line->Command;
    return IsSoleReference(second, ArgRefs(second)) && id != CmdLoop && !IsOutputVarParam(id, 2) &&
           !IsInputVarParam(id, 2);
}

ExecResult PrepareOutputAndReference(ScriptLine* line) {
    const LineArg& second = line->Args[1];
    const ArgRef* refs = ArgRefs(second);
    auto* source = static_cast<ScriptVar*>(refs[0].Target);
    g_texts[0] = EmptyText;
    g_lengths[0] = 0;
    g_vars[0] = static_cast<ScriptVar*>(line->Args[0].Refs);
    const bool numberInPlace = NumberReadInPlace(line, source);
    if (numberInPlace || SoleReferenceUnread(line, 1, refs, false)) {
        g_texts[1] = EmptyText;
        g_lengths[1] = 0;
        g_vars[1] = numberInPlace ? source : nullptr;
        g_count = 2;
        return ExecResult::Ok;
    }
    const size_t bound = ExpandedLengthBound(second);
    const size_t needed = bound + 2;
    if (needed > ValueConfig().MaxMemBytes) return ReportThreadError(line, Msg::MemoryLimitReached);
    if (!GrowBuffer(needed)) return ReportThreadError(line, Msg::OutOfMemory);
    g_lengths[1] = ExpandArgInto(second, g_expansion.Base, bound);
    g_texts[1] = g_expansion.Base;
    g_vars[1] = IsNumericParam(line->Command, 2) ? source : nullptr;
    g_count = 2;
    return ExecResult::Ok;
}

}  // namespace

ExecResult PrepareArgs(ScriptLine* line, ExprToken* valueToken, ptrdiff_t neededSize, ScriptVar** argVars) {
    const int count = line->ArgCount < MaxArgSlots ? line->ArgCount : MaxArgSlots;
    g_count = 0;
    g_integerPending = 0;
    if (count == 0) return ExecResult::Ok;
    const CommandId id = line->Command;

    if (!argVars && neededSize < 0) {
        if (count == 1 && IsLoneExpression(line, 0)) return PrepareLoneExpression(line, 0, nullptr, valueToken);
        const LineArg& first = line->Args[0];
        if (count == 2 && first.Kind == WriteVarArg && !IsDynamicVarArg(first) && first.Refs && IsLoneExpression(line, 1))
            return PrepareLoneExpression(line, 1, static_cast<ScriptVar*>(first.Refs), valueToken);
        if (count == 2 && IsOutputAndReference(line)) return PrepareOutputAndReference(line);
    }

    ScriptVar* vars[MaxArgSlots];
    if (argVars) {
        for (int i = 0; i < count; ++i) vars[i] = argVars[i];
    } else if (ResolveArgVars(line, vars) != ExecResult::Ok) {
        return ExecResult::Fail;
    }

    Source sources[MaxArgSlots];
    const wchar_t* texts[MaxArgSlots];
    size_t lengths[MaxArgSlots];
    size_t bounds[MaxArgSlots];
    ScriptVar* slotVars[MaxArgSlots];
    size_t needed = 1;
    bool anyExpression = false;

    for (int i = 0; i < count; ++i) {
        const LineArg& arg = line->Args[i];
        texts[i] = EmptyText;
        lengths[i] = 0;
        bounds[i] = 0;
        slotVars[i] = vars[i];
        if (arg.Kind == WriteVarArg || IsOutputVarParam(id, i + 1)) {
            sources[i] = Source::Empty;
        } else if (vars[i]) {
            if (TextSlotUnused(line, i, vars[i], valueToken != nullptr)) {
                sources[i] = Source::Empty;
            } else if (UsableInPlace(line, vars[i], vars, count)) {
                ScriptVar* target = vars[i]->Resolved();
                texts[i] = target->ContentsPointer(true);
                lengths[i] = target->ByteLength / 2;
                sources[i] = Source::InPlace;
            } else {
                bounds[i] = vars[i]->GetText();
                needed += bounds[i] + 1;
                sources[i] = Source::CopyVar;
            }
        } else if (arg.HoldsExpression) {
            sources[i] = Source::Expression;
            anyExpression = true;
        } else if (const ArgRef* refs = ArgRefs(arg)) {
            if (SoleReferenceUnread(line, i, refs, valueToken != nullptr)) {
                sources[i] = Source::Empty;
                continue;
            }
            bounds[i] = ExpandedLengthBound(arg);
            needed += bounds[i] + 1;
            sources[i] = Source::Expand;
            // A number parameter given as one variable is passed by reference: commands
            // read its cached number instead of converting the text again.
            if (IsNumericParam(id, i + 1) && IsSoleReference(arg, refs))
                slotVars[i] = static_cast<ScriptVar*>(refs[0].Target);
        } else {
            texts[i] = arg.Text ? arg.Text : EmptyText;
            lengths[i] = arg.Length;
            sources[i] = Source::InPlace;
        }
    }

    if (neededSize >= 0) needed = size_t(neededSize) + 1;
    if (needed > ValueConfig().MaxMemBytes) return ReportThreadError(line, Msg::MemoryLimitReached);
    if ((needed > 1 || anyExpression) && !GrowBuffer(anyExpression && needed < BufferGranule ? BufferGranule : needed))
        return ReportThreadError(line, Msg::OutOfMemory);

    wchar_t* base = g_expansion.Base;
    size_t size = g_expansion.Size;
    g_expansion.Base = nullptr;
    g_expansion.Size = 0;
    wchar_t* cursor = base;

    for (int i = 0; i < count; ++i) {
        switch (sources[i]) {
        case Source::Empty:
        case Source::InPlace:
            break;
        case Source::CopyVar:
            lengths[i] = vars[i]->GetText(cursor, bounds[i] + 1);
            texts[i] = cursor;
            cursor += lengths[i] + 1;
            break;
        case Source::Expand:
            lengths[i] = ExpandArgInto(line->Args[i], cursor, bounds[i]);
            texts[i] = cursor;
            cursor += lengths[i] + 1;
            break;
        case Source::Expression: {
            size_t extra = 0;
            for (int j = i + 1; j < count; ++j) extra += bounds[j] + 1;
            wchar_t* oldBase = base;
            const size_t oldSize = size;
            ExecResult result = ExecResult::Ok;
            wchar_t* text = EvaluateExpression(line, i, result, valueToken, cursor, base, size, vars, extra);
            if (base != oldBase) {
                // The evaluator moved everything written so far into a larger block.
                const uintptr_t from = reinterpret_cast<uintptr_t>(oldBase);
                const uintptr_t to = from + oldSize * sizeof(wchar_t);
                for (int j = 0; j < i; ++j) {
                    uintptr_t at = reinterpret_cast<uintptr_t>(texts[j]);
                    if (at >= from && at < to) texts[j] = base + (at - from) / sizeof(wchar_t);
                }
            }
            if (!text) {
                GiveBackBuffer(base, size);
                return result == ExecResult::Ok ? ExecResult::Fail : result;
            }
            texts[i] = text;
            lengths[i] = *text ? std::wcslen(text) : 0;
            break;
        }
        }
    }

    for (int i = 0; i < count; ++i) {
        g_texts[i] = texts[i];
        g_lengths[i] = lengths[i];
        g_vars[i] = slotVars[i];
    }
    g_count = count;
    GiveBackBuffer(base, size);
    return ExecResult::Ok;
}

const wchar_t* ArgText(int index) {
    if (index < 0 || index >= g_count) return EmptyText;
    if (g_integerPending & (1u << index)) MakeIntegerText(index);
    return g_texts[index];
}

const int64_t* ArgIntegerValue(int index) {
    return index >= 0 && index < g_count && (g_integerPending & (1u << index)) ? &g_integers[index] : nullptr;
}

ScriptVar* ArgVariable(int index) { return index >= 0 && index < g_count ? g_vars[index] : nullptr; }

size_t ArgLength(const ScriptLine* line, int index) {
    if (index < 0 || index >= line->ArgCount || index >= g_count) return 0;
    if (g_integerPending & (1u << index)) MakeIntegerText(index);
    return g_lengths[index];
}

int64_t ArgToInteger(const ScriptLine* line, int index) {
    if (index < 0 || index >= line->ArgCount || index >= g_count) return 0;
    if (g_integerPending & (1u << index)) return g_integers[index];
    if (ScriptVar* var = g_vars[index]; var && NumberReadFromVariable(line, index)) {
        ScriptVar* target = var->Resolved();
        if (target->Kind == KindNormal) return target->ToInteger(true);
    }
    if (const int64_t* cell = LiteralCell(line->Args[index])) return *cell;
    return TextToInteger(std::wstring_view(g_texts[index], g_lengths[index]));
}

double ArgToFloat(const ScriptLine* line, int index) {
    if (index < 0 || index >= line->ArgCount || index >= g_count) return 0.0;
    if (g_integerPending & (1u << index)) return double(g_integers[index]);
    if (ScriptVar* var = g_vars[index]; var && NumberReadFromVariable(line, index)) {
        ScriptVar* target = var->Resolved();
        if (target->Kind == KindNormal) return target->ToFloat(true);
    }
    if (const int64_t* cell = LiteralCell(line->Args[index])) return double(*cell);
    return TextToFloat(std::wstring_view(g_texts[index], g_lengths[index]));
}

const int64_t* ArgLiteral(const ScriptLine* line, int index) {
    if (index < 0 || index >= line->ArgCount) return nullptr;
    return LiteralCell(line->Args[index]);
}

void SaveArgSlots(ArgSlotsBackup& backup) {
    for (int i = 0; i < MaxArgSlots; ++i) {
        backup.Texts[i] = g_texts[i];
        backup.Vars[i] = g_vars[i];
        backup.Lengths[i] = g_lengths[i];
    }
    backup.Count = g_count;
    for (int i = 0; i < MaxArgSlots; ++i) backup.Integers[i] = g_integers[i];
    backup.IntegerPending = g_integerPending;
    backup.Buffer = g_expansion.Base;
    backup.BufferSize = g_expansion.Size;
    g_expansion.Base = nullptr;
    g_expansion.Size = 0;
}

void RestoreArgSlots(ArgSlotsBackup& backup) {
    for (int i = 0; i < MaxArgSlots; ++i) {
        g_texts[i] = backup.Texts[i];
        g_vars[i] = backup.Vars[i];
        g_lengths[i] = backup.Lengths[i];
    }
    g_count = backup.Count;
    for (int i = 0; i < MaxArgSlots; ++i) g_integers[i] = backup.Integers[i];
    g_integerPending = backup.IntegerPending;
    GiveBackBuffer(backup.Buffer, backup.BufferSize);
}
