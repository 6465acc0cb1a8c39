// The dispatch side of the text commands whose work is done in the command library:
// StringReplace, StringSplit, SplitPath, Sort, Random, FormatTime and Transform. The
// library computes from the expanded texts; this side owns the variables and ErrorLevel.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "commands/format_time.h"
#include "commands/random.h"
#include "commands/text_commands.h"
#include "commands/transform.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "commands/command_routines.h"
#include "values/error_level.h"
#include "exec/prepare_args.h"
#include "expr/native_call.h"
#include "loader/line_data.h"
#include "loader/arg_refs.h"
#include "loader/command_table.h"
#include "names/functions.h"
#include "loader/line_construction.h"
#include "loader/reader.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/script_var.h"

namespace {

std::wstring_view Arg(const ScriptLine* line, int index) { return std::wstring_view(ArgText(index), ArgLength(line, index)); }

CaseSense ThreadCaseSense() { return CaseSense(CurrentThread().CaseSenseMode); }

}  // namespace

ExecResult StringReplaceCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (!out) return ExecResult::Fail;
    const std::wstring_view source = Arg(line, 1);
    // Kind and Contents are read from the resolved variable, while assignments go through out.
    ScriptVar* target = out->Resolved();
    // Emptied first so that its memory is free while the result is built, unless the
    // source text is its own contents.
    if (target->Kind == KindNormal && target->Contents != source.data()) (void)out->AssignText();
    StringReplaceResult result;
    // On failure ErrorLevel is left as it was, though the output variable may already have been
    // emptied.
    if (StringReplace(line, source, Arg(line, 2), Arg(line, 3), Arg(line, 4), ThreadCaseSense(), result) != ExecResult::Ok)
        return ExecResult::Fail;
    ExecResult assigned = ExecResult::Ok;
    // A newly built text is handed over as a buffer, so it is not freed here. Otherwise the source
    // came back unchanged: it is assigned unless the target already holds that very text, which
    // the pointer comparison shows.
    if (result.HeapText) assigned = out->AdoptBuffer(result.HeapText, result.Length);
    else if (!(target->Kind == KindNormal && target->Contents == result.Text))
        assigned = out->AssignText(result.Text, ptrdiff_t(result.Length));
    // Set even if the assignment failed; that failure is still returned.
    SetErrorLevelNumber(result.ErrorLevel);
    return assigned;
}

ExecResult StringSplitCommand(ScriptLine* line) {
    // Element 0 is resolved at load time when the array name is literal.
    ScriptVar* countVar = StringSplitCountVar(*line);
    const std::wstring base(Arg(line, 0));
    if (!countVar) {
        const std::wstring name = base + L"0";
        countVar = ResolveVariable(name.c_str(), name.size());
        if (!countVar) return ExecResult::Fail;
    }
    // A copy: the source variable may be one of the elements.
    const std::wstring source(Arg(line, 1));
    // Only the count is written for an empty source; elements from an earlier split keep their
    // contents.
    if (source.empty()) return countVar->AssignInteger(0);
    std::vector<std::wstring_view> pieces;
    // The delimiters and omitted characters are used up in this call, before an element is
    // assigned, so unlike the source they need no copy. The pieces point into that copy, which
    // must outlive the loop below.
    if (StringSplit(line, source, Arg(line, 2), Arg(line, 3), pieces) != ExecResult::Ok) return ExecResult::Fail;
    // The elements follow the scope of element 0, so that one array is not divided between local
    // and global variables.
    const ScopeRequest scope = countVar->IsLocal ? ScopeRequest::LocalIfFunction : ScopeRequest::GlobalOnly;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::wstring name = base + std::to_wstring(i + 1);
        // With the name Part and three pieces, this fills Part1 to Part3 and the count goes into
        // Part0 last. A failure on the way leaves the elements already assigned and the count not
        // yet updated.
        ScriptVar* element = ResolveVariable(name.c_str(), name.size(), scope);
        if (!element) return ExecResult::Fail;
        if (element->AssignText(pieces[i].data(), ptrdiff_t(pieces[i].size())) != ExecResult::Ok) return ExecResult::Fail;
    }
    return countVar->AssignInteger(int64_t(pieces.size()));
}

ExecResult SplitPathCommand(ScriptLine* line) {
    const PathParts parts = SplitPath(Arg(line, 0));
    // The order is that of the output arguments 1 to 5; an output that was left out is skipped.
    const std::wstring_view values[5] = {parts.FileName, parts.Dir, parts.Extension, parts.NameNoExt, parts.Drive};
    for (int i = 0; i < 5; ++i) {
        ScriptVar* out = ArgVariable(i + 1);
        if (out && out->AssignText(values[i].data(), ptrdiff_t(values[i].size())) != ExecResult::Ok) return ExecResult::Fail;
    }
    return ExecResult::Ok;
}

namespace {

// Sort's "F" function: one of the script's own, taking two or three parameters, the first
// two neither ByRef nor optional. Anything else makes the command do nothing.
ScriptFunc* SortFunction(std::wstring_view name) {
    if (name.empty()) return nullptr;
    ScriptFunc* func = LookupFunction(name.data(), name.size());
    // At least two parameters makes the indexing below valid, and at most three matches the
    // argument array that CompareByScript builds.
    if (!func || func->BuiltIn || !func->Params || func->DeclaredParams < 2 || func->DeclaredParams > 3) return nullptr;
    for (int i = 0; i < 2; ++i)
        if (func->Params[i].PassByRef || func->Params[i].DefaultKind != DefaultNone) return nullptr;
    return func;
}

// Lives in SortCommand for the length of one sort and travels through SortText as the untyped
// context.
struct ScriptComparison {
    ScriptFunc* Func;
    ExecResult Ended = ExecResult::Ok;  // the function failed or exited: the thread ends once the sort is over
};

int CompareByScript(const wchar_t* a, const wchar_t* b, int offset, void* context) {
    auto& comparison = *static_cast<ScriptComparison*>(context);
    // The sort goes on to its end after a failure, so the remaining comparisons answer 0 without
    // running the script again.
    if (comparison.Ended != ExecResult::Ok) return 0;
    const NativeArg args[3] = {{a, 0}, {b, 0}, {nullptr, offset}};
    // The function's own parameter count is passed, so the offset reaches only a function that
    // declares three.
    const NativeCallResult call = CallFunctionWithArgs(comparison.Func, args, int(comparison.Func->DeclaredParams));
    if (call.Outcome == ExecResult::Fail || call.Outcome == ExecResult::Exited || call.Outcome == ExecResult::Fatal) {
        // An exit is kept apart from a failure, since SortCommand returns this value as its own
        // result; Fatal is reduced to Fail.
        comparison.Ended = call.Outcome == ExecResult::Exited ? ExecResult::Exited : ExecResult::Fail;
        return 0;
    }
    // The sign is taken from the floating-point result, so 0.25 gives 1 where a conversion to int
    // would give 0.
    return (call.Number > 0.0) - (call.Number < 0.0);
}

}  // namespace

ExecResult SortCommand(ScriptLine* line) {
    ScriptVar* var = ArgVariable(0);
    if (!var) return ExecResult::Ok;
    ScriptVar* target = var->Resolved();
    if (target->Kind != KindNormal || (target->Attributes & FlagClipImage)) return ExecResult::Ok;
    const SortOptions options = ParseSortOptions(Arg(line, 1));
    ScriptComparison comparison{options.UsesFunction ? SortFunction(options.FunctionName) : nullptr};
    // A function that cannot be used ends the command quietly, with the variable and ErrorLevel
    // unchanged.
    if (options.UsesFunction && !comparison.Func) return ExecResult::Ok;
    // ByteLength counts bytes and the view counts two-byte characters.
    const std::wstring_view text(target->ContentsPointer(true), target->ByteLength / 2);
    if (text.empty()) return ExecResult::Ok;
    SortResult result;
    // The function's own lines expand their arguments: this line's slots are kept aside.
    ArgSlotsBackup slots;
    if (comparison.Func) SaveArgSlots(slots);
    const ExecResult sorted = SortText(line, text, options, comparison.Func ? CompareByScript : nullptr, &comparison,
                                       ProcessRandom(), result);
    // Restored before the results are looked at, so the early returns below also leave this line's
    // own slots in place.
    if (comparison.Func) RestoreArgSlots(slots);
    if (sorted != ExecResult::Ok) return ExecResult::Fail;
    // Returned before the assignment, so a sort whose function failed or exited leaves the
    // variable unsorted and ErrorLevel alone.
    if (comparison.Ended != ExecResult::Ok) return comparison.Ended;
    if (result.SetsErrorLevel) SetErrorLevelNumber(result.ErrorLevel);
    return result.Changed ? var->AssignText(result.Text.c_str(), ptrdiff_t(result.Text.size())) : ExecResult::Ok;
}

ExecResult RandomCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    // Leaving out the output variable turns the command into a reseed from argument 1. SortCommand
    // passes the same ProcessRandom() to SortText for its random order.
    if (!out) {
        ReseedRandom(Arg(line, 1), ProcessRandom());
        return ExecResult::Ok;
    }
    const RandomResult value = RandomNumber(Arg(line, 1), Arg(line, 2), ProcessRandom());
    return value.IsFloat ? out->AssignFloat(value.Float) : out->AssignInteger(value.Integer);
}

ExecResult FormatTimeCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (!out) return ExecResult::Fail;
    const std::wstring text = FormatTime(Arg(line, 1), Arg(line, 2));
    return out->AssignText(text.c_str(), ptrdiff_t(text.size()));
}

// Deref's %name% references: the variable in the running function's scope (locals first,
// then globals), created when missing.
namespace {

// Appends the variable's text to out, keeping what is already there.
ExecResult DerefVariableText(std::wstring_view name, std::wstring& out, void*) {
    // Looked up in any scope first, because ResolveVariable creates the variable when it finds
    // none.
    ScriptVar* var = LookupVariable(name.data(), name.size(), ScopeRequest::Any);
    if (!var) var = ResolveVariable(name.data(), name.size());
    if (!var) return ExecResult::Fail;
    const size_t start = out.size();
    // The first GetText call gives the length to make room for; the second writes the text and
    // returns the length written, to which out is then trimmed. The extra 1 is the terminator, for
    // which a wstring has a place past its size.
    out.resize(start + var->GetText());
    out.resize(start + var->GetText(out.data() + start, out.size() - start + 1));
    return ExecResult::Ok;
}

}  // namespace

ExecResult TransformCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (!out) return ExecResult::Fail;
    DerefSyntax syntax;
    syntax.EscapeChar = Lexical().EscapeChar;
    syntax.DerefChar = Lexical().DerefChar;
    // Transform reaches variables only through this callback, so the scope rules stay on this
    // side.
    syntax.VariableText = DerefVariableText;
    TransformValue value;
    if (Transform(Arg(line, 1), Arg(line, 2), Arg(line, 3), syntax, value) != ExecResult::Ok) return ExecResult::Fail;
    switch (value.Kind) {
    case TransformValue::ValueKind::Text:
        return out->AssignText(value.Text.c_str(), ptrdiff_t(value.Text.size()));
    case TransformValue::ValueKind::Integer:
        return out->AssignInteger(value.Integer);
    case TransformValue::ValueKind::Float:
        return out->AssignFloat(value.Float);
    case TransformValue::ValueKind::Bytes: {
        // The converted bytes, kept as the variable's raw contents.
        const size_t chars = (value.Bytes.size() + 1) / 2;
        // The byte count is rounded up to whole characters: 5 bytes need 3. No text is passed,
        // only the size, and the contents are written below.
        ExecResult result = out->AssignText(nullptr, ptrdiff_t(chars), true, false);
        ScriptVar* target = out->Resolved();
        // An empty result or a target that is not KindNormal gets no raw bytes written into its
        // contents.
        if (result != ExecResult::Ok || target->Kind != KindNormal || chars == 0) return result;
        auto* bytes = reinterpret_cast<char*>(target->Contents);
        std::memcpy(bytes, value.Bytes.data(), value.Bytes.size());
        // Clears the rest of the last character and the terminator: for 5 bytes, 4 characters take
        // 8 bytes, so 3 are zeroed.
        std::memset(bytes + value.Bytes.size(), 0, (chars + 1) * sizeof(wchar_t) - value.Bytes.size());
        // Records the exact count, 5 in that case and not the rounded 6, so an odd length is kept.
        target->ByteLength = uint32_t(value.Bytes.size());
        return ExecResult::Ok;
    }
    default:
        return out->AssignText();
    }
}
