// AppendLine: the arguments of one line are classified (plain text, variable,
// expression) and scanned for references, the line is linked into the list, and the
// work that depends only on the script text is done once, here: numeric literals,
// loop kinds, window groups, SetFormat checks, function-body bookkeeping and labels.
#include <cwchar>
#include <new>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "core/arena.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "exec/loop_runners.h"
#include "loader/line_data.h"
#include "loader/arg_refs.h"
#include "names/functions.h"
#include "names/labels.h"
#include "loader/line_construction.h"
#include "loader/line_construction_internal.h"
#include "loader/line_list.h"
#include "loader/reader.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/number_text.h"
#include "values/script_var.h"
#include "windows/window_groups.h"

namespace {

using namespace linebuild;


// One argument as handed in: its text and marks (null: none marked).
struct ArgInput {
    const wchar_t* Text;
    size_t Length;
    const uint8_t* Marks;

    bool Marked(size_t i) const { return Marks && Marks[i]; }
    // A marked character never matches, so a marked dereference character counts as plain text for
    // every test that goes through here. An index at or past Length answers false, which lets
    // callers probe position 0 of an empty argument.
    bool Is(size_t i, wchar_t c) const { return i < Length && Text[i] == c && !Marked(i); }
};

bool ContainsUnmarked(const ArgInput& arg, wchar_t c) {
    for (size_t i = 0; i < arg.Length; ++i)
        if (arg.Is(i, c)) return true;
    return false;
}

// "% expr": a dereference character and a blank force an expression.
bool IsForcedExpression(const ArgInput& arg) {
    // The blank is what tells "% x" from the reference "%x%". The length test also guarantees the
    // two characters that BuildArg skips.
    return arg.Is(0, Lexical().DerefChar) && arg.Length > 1 && IsBlank(arg.Text[1]);
}

// The characters that make a numeric parameter an expression.
bool ContainsExpressionChar(const ArgInput& arg) {
    // Marks are not looked at here. BuildArg also makes an expression of whatever is not a single
    // reference, so x+1 becomes one although + is not in this list; the list decides only for
    // texts that IsSingleReference would accept.
    for (size_t i = 0; i < arg.Length; ++i) {
        switch (arg.Text[i]) {
            case L' ': case L'\t': case L'"': case L'<': case L'>': case L'=': case L'/': case L'|':
            case L'^': case L',': case L':': case L'*': case L'&': case L'~': case L'!': case L'(':
            case L')': case L'[': case L']':
                return true;
            default:
                break;
        }
    }
    return false;
}

// "%x%", "-%x%" or "%x%.5": an optional sign, one %name% reference and at most an
// unsigned number after it. Such a numeric argument stays plain text, so that its
// reference is expanded as text. Lines the loader made up (no marks at all) never
// qualify.
bool IsSingleReference(const ArgInput& arg, bool lineHasMarks) {
    if (!lineHasMarks) return false;
    const wchar_t deref = Lexical().DerefChar;
    size_t i = 0;
    if (i < arg.Length && (arg.Text[i] == L'+' || arg.Text[i] == L'-')) ++i;
    if (!arg.Is(i, deref)) return false;
    // For "-%x%.5" the sign moves i to 1, the closing character is found at 3 and the rest starts
    // at 4, so ".5" is what must be a number.
    size_t close = i + 1;
    while (close < arg.Length && !arg.Is(close, deref)) ++close;
    if (close >= arg.Length) return false;
    const size_t after = close + 1;
    if (after == arg.Length) return true;
    // A sign here means arithmetic: "%x%-5" is refused, and BuildArg then makes a numeric argument
    // of this form an expression.
    if (arg.Text[after] == L'+' || arg.Text[after] == L'-') return false;
    return IsPureNumber(std::wstring_view(arg.Text + after, arg.Length - after), false);
}

// A first entry with a null Position counts as no references, just like a missing list.
bool HasRefs(const LineArg& arg) {
    const ArgRef* refs = ArgRefs(arg);
    return refs && refs->Position;
}

// Plain text known at load time: no references, no expression.
bool IsLiteral(const LineArg& arg) {
    // Kind is tested before HasRefs because a variable argument keeps its ScriptVar in Refs
    // instead of a reference list. The load-time checks below rely on this test to leave alone
    // whatever is known only at run time.
    return arg.Kind == PlainTextArg && !arg.HoldsExpression && !HasRefs(arg);
}

// The view's data is never null, even for an argument without text, so it can be passed on as
// pointer and length.
std::wstring_view TextOf(const LineArg& arg) {
    return std::wstring_view(arg.Text ? arg.Text : L"", arg.Length);
}

// Positions count from 1 here, while the argument arrays count from 0.
bool IsNumericArg(CommandId command, int position, int argCount, const ArgInput& arg) {
    if (!IsNumericParam(command, position)) return false;
    if (command == CmdWinMove) {
        // WinMove, X, Y moves the last found window; with more arguments the first two
        // are the title and text. "Default" keeps a dimension as it is.
        if (position <= 2 && argCount >= 3) return false;
        // Without this the word would be numeric, would be no single reference, and so would be
        // evaluated as an expression.
        if (EqualsNoCase(arg.Text, arg.Length, L"default")) return false;
    }
    return true;
}

// Builds one argument in fixed precedence: a variable parameter with a fixed name, then a forced
// expression, then the rules for Transform and for numeric parameters, and otherwise plain text.
// It reads inputs[0] and inputs[1] as well as its own input, so the whole array must be filled
// before the first call.
ExecResult BuildArg(CommandId command, int index, int argCount, const ArgInput* inputs, bool lineHasMarks,
                    LineArg& out) {
    const ArgInput& input = inputs[index];
    const int position = index + 1;
    // The arena storage was only cast to LineArg, so the object is constructed here. Fields not
    // set below keep their defaults.
    new (&out) LineArg();

    uint8_t kind = PlainTextArg;
    if (IsOutputVarParam(command, position)) kind = WriteVarArg;
    else if (IsInputVarParam(command, position, inputs[0].Text, inputs[0].Length)) kind = ReadVarArg;
    // An empty one, or one whose name is built at run time, stays text.
    if (kind != PlainTextArg && input.Length && !ContainsUnmarked(input, Lexical().DerefChar)) {
        ScriptVar* var = ResolveVariable(input.Text, input.Length, ScopeRequest::Default);
        if (!var) return ExecResult::Fail;
        // Only writing is refused: a built-in variable is still accepted where the parameter just
        // reads it.
        if (kind == WriteVarArg && (var->Kind == KindClipboardAll || var->Kind == KindBuiltIn))
            return ReportLoadError(Msg::NotAnOutputVariable, input.Text);
        out.Kind = kind;
        out.Text = SharedEmptyText;
        // For these kinds Refs holds the variable itself, so Kind has to be looked at before Refs
        // is used.
        out.Refs = var;
        return ExecResult::Ok;
    }

    size_t skip = 0;
    bool expression = false;
    if (IsForcedExpression(input)) {
        expression = true;
        skip = 2;
    } else if (command == CmdTransform && position >= 3) {
        // The second argument, the operation, decides whether the later ones are evaluated. A lone
        // reference such as %x% stays text even then.
        expression = argCount >= 2 && TransformTakesExpressions(inputs[1].Text, inputs[1].Length) &&
                     !IsSingleReference(input, lineHasMarks);
    } else if (IsNumericArg(command, position, argCount, input)) {
        // An assignment expression and a While condition start out as expressions whatever they
        // contain. For other commands "x+1" becomes one and "%x%.5" stays text. A plain "5" also
        // comes out true here and is put back to text by the number test below.
        expression = command == CmdAssignExpr || command == CmdWhile || ContainsExpressionChar(input) ||
                     !IsSingleReference(input, lineHasMarks);
    }
    const wchar_t* text = input.Text + skip;
    const size_t length = input.Length - skip;
    // A number, and nothing at all, need no evaluation.
    if (expression && (length == 0 || IsPureNumber(std::wstring_view(text, length), true))) expression = false;

    wchar_t* copy = ScriptArena().CopyText(text, ptrdiff_t(length));
    if (!copy) return ExecResult::Fail;
    out.Text = copy;
    // The cast loses nothing because BuildLine caps the length at 0xFFFF.
    out.Length = uint16_t(length);
    out.HoldsExpression = expression ? 1 : 0;
    // The marks run parallel to the text, so they must skip the same two characters or each mark
    // would apply to the wrong one.
    const uint8_t* marks = input.Marks ? input.Marks + skip : nullptr;
    if (length == 0) return ExecResult::Ok;
    return expression ? ScanExpression(out, marks, command) : ScanPercentRefs(out, marks);
}

// Builds a line and its arguments in the arena without linking it, which is why both AppendNewLine
// and MakeDetachedLine can use it. `made` is written only on success, and nothing allocated is
// given back on failure.
ExecResult BuildLine(CommandId command, const wchar_t* const* texts, int count, const uint8_t* const* marks,
                     ScriptLine*& made) {
    PermArena& arena = ScriptArena();
    ScriptContext& script = Script();
    LineArg* args = nullptr;
    if (count > 0) {
        // Callers must have limited count to 255: that keeps it within this array and within the 8
        // bits of ArgCount.
        ArgInput inputs[256];
        for (int i = 0; i < count; ++i) {
            const wchar_t* text = texts[i] ? texts[i] : L"";
            size_t length = std::wcslen(text);
            // LineArg keeps its length in 16 bits, so an argument ends after 65535 characters.
            if (length > 0xFFFF) length = 0xFFFF;
            inputs[i] = {text, length, marks ? marks[i] : nullptr};
        }
        // "x = % expr" is the expression assignment.
        if (command == CmdAssign && count >= 2 && IsForcedExpression(inputs[1])) command = CmdAssignExpr;
        // The command must be final by now, since BuildArg chooses the treatment of each argument
        // from it.
        args = static_cast<LineArg*>(arena.Allocate(sizeof(LineArg) * size_t(count)));
        if (!args) return ReportLoadError(Msg::OutOfMemory);
        for (int i = 0; i < count; ++i)
            if (BuildArg(command, i, count, inputs, marks != nullptr, args[i]) != ExecResult::Ok) return ExecResult::Fail;
    }
    void* block = arena.Allocate(sizeof(ScriptLine));
    if (!block) return ReportLoadError(Msg::OutOfMemory);
    ScriptLine* line = new (block) ScriptLine();
    // This may be CmdAssignExpr although the caller passed CmdAssign, so later steps go by
    // line.Command and not by the caller's value.
    line->Command = command;
    line->ArgCount = uint8_t(count);
    line->Args = args;
    // The source position comes from the reader's current state, so a line has to be built while
    // the reader still stands on it.
    line->SourceIndex = script.ReadingFileIndex;
    line->PhysicalLine = script.ReadingLineNumber;
    made = line;
    return ExecResult::Ok;
}

// ---- per-command load-time work ----

ExecResult ParameterInvalid(int position, const LineArg& arg) {
    // There are four messages, so position must be from 1 to 4. The table is filled once, on the
    // first call.
    static const wchar_t* const messages[] = {MessageText(Msg::Param1Invalid), MessageText(Msg::Param2Invalid),
                                              MessageText(Msg::Param3Invalid), MessageText(Msg::Param4Invalid)};
    // A view need not end in a null character, so the text is copied for the report; the temporary
    // lives until the call returns.
    return ReportLoadError(messages[position - 1], std::wstring(TextOf(arg)).c_str());
}

// Integer literals after the first argument of assignments and comparisons get their
// value now, so that running the line does not parse them again.
ExecResult StoreNumericLiterals(ScriptLine& line) {
    // Only the two plain assignments hand the text on as a value, so only they skip some integers:
    // "x = 0" and "x = 0x10" get no stored value, while "x = 123" does.
    const bool keepsSpelling = line.Command == CmdAssign || line.Command == CmdAssignExpr;
    for (int i = 1; i < line.ArgCount; ++i) {
        const LineArg& arg = line.Args[i];
        if (!IsLiteral(arg) || !IsPureInteger(TextOf(arg), true)) continue;
        // An assignment keeps 007 and +7 as written, and a text too long to be sure of
        // fitting 64 bits.
        if (keepsSpelling && (arg.Text[0] == L'0' || arg.Text[0] == L'+' || arg.Length >= 19)) continue;
        // The value lives in the arena beside the line, and the argument's Compiled points to it.
        // An argument skipped above keeps its Compiled as it was.
        auto* cell = static_cast<int64_t*>(ScriptArena().Allocate(sizeof(int64_t)));
        if (!cell) return ReportLoadError(Msg::OutOfMemory);
        *cell = TextToInteger(TextOf(arg));
        line.Args[i].Compiled = cell;
    }
    return ExecResult::Ok;
}

bool IsRegistryRootName(std::wstring_view text) {
    // "\\computer:HKLM" names a remote root: the root is after the last colon.
    const size_t colon = text.rfind(L':');
    // Text without a colon is compared whole. A pattern such as "C:\*.txt" is cut to "\*.txt",
    // which matches no root and so stays a file pattern.
    if (colon != std::wstring_view::npos) text.remove_prefix(colon + 1);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    static const wchar_t* const roots[] = {
        L"HKLM", L"HKEY_LOCAL_MACHINE", L"HKCR", L"HKEY_CLASSES_ROOT", L"HKCC", L"HKEY_CURRENT_CONFIG",
        L"HKCU", L"HKEY_CURRENT_USER",  L"HKU",  L"HKEY_USERS",
    };
    for (const wchar_t* root : roots)
        if (EqualsNoCase(text.data(), text.size(), root)) return true;
    return false;
}

bool IsUnsignedInteger(std::wstring_view text) {
    // Signs are refused by hand, so "5" is a loop count but "-5" and "+5" are not.
    return !text.empty() && text[0] != L'+' && text[0] != L'-' && IsPureInteger(text, false);
}

// The file and registry loops' mode: 0, 1 or 2 (decimal or 0x hexadecimal); empty takes
// the default.
bool IsLoopMode(std::wstring_view text) {
    if (text.empty()) return true;
    if (!IsUnsignedInteger(text)) return false;
    const int64_t mode = TextToInteger(text);
    return mode >= 0 && mode <= 2;
}

// This compares the spelling, not the value: "01" and "0x1" are refused, although IsLoopMode takes
// hexadecimal.
bool IsLoopFlag(std::wstring_view text) { return text.empty() || text == L"0" || text == L"1"; }

// Sets the loop kind from the first argument, then checks the mode and flag that go with that
// kind. When the first argument is not literal the kind stays Unresolved and the other arguments
// are not checked.
ExecResult ResolveLoopKind(ScriptLine& line) {
    if (line.ArgCount == 0) {
        SetLoopKind(line, LoopKind::Count);
        return ExecResult::Ok;
    }
    const LineArg& first = line.Args[0];
    if (!IsLiteral(first)) {
        SetLoopKind(line, LoopKind::Unresolved);
        return ExecResult::Ok;
    }
    const std::wstring_view text = TextOf(first);
    if (line.ArgCount == 1) {
        // The order decides: "5" is a count, "HKCU" a registry loop, and the rest a file pattern.
        // Read and Parse are tested only with two or more arguments, so either word alone is a
        // file pattern.
        SetLoopKind(line, IsUnsignedInteger(text) ? LoopKind::Count : IsRegistryRootName(text) ? LoopKind::Registry : LoopKind::FilePattern);
        return ExecResult::Ok;
    }
    if (EqualsNoCase(text.data(), text.size(), L"Read")) {
        SetLoopKind(line, LoopKind::ReadFile);
        return ExecResult::Ok;
    }
    if (EqualsNoCase(text.data(), text.size(), L"Parse")) {
        SetLoopKind(line, LoopKind::Parse);
        return ExecResult::Ok;
    }
    // These take indexes from 0 while ParameterInvalid counts from 1, so index 2 is reported as
    // parameter 3. A missing argument is not literal and therefore passes unchecked.
    auto literalAt = [&](int i) { return i < line.ArgCount && IsLiteral(line.Args[i]); };
    auto textAt = [&](int i) { return i < line.ArgCount ? TextOf(line.Args[i]) : std::wstring_view(); };
    if (IsRegistryRootName(text)) {
        SetLoopKind(line, LoopKind::Registry);
        if (literalAt(2) && !IsLoopMode(textAt(2))) return ParameterInvalid(3, line.Args[2]);
        if (literalAt(3) && !IsLoopFlag(textAt(3))) return ParameterInvalid(4, line.Args[3]);
        return ExecResult::Ok;
    }
    // File loops have no key argument, so the mode and flag sit one place earlier than in a
    // registry loop.
    SetLoopKind(line, LoopKind::FilePattern);
    if (literalAt(1) && !IsLoopMode(textAt(1))) return ParameterInvalid(2, line.Args[1]);
    if (literalAt(2) && !IsLoopFlag(textAt(2))) return ParameterInvalid(3, line.Args[2]);
    return ExecResult::Ok;
}

ExecResult ResolveWindowGroup(ScriptLine& line) {
    if (line.ArgCount == 0) return ExecResult::Ok;
    const LineArg& name = line.Args[0];
    if (IsLiteral(name) && name.Length) {
        const wchar_t* failure = nullptr;
        // The group is created if it does not exist yet, so a line may name a group before the
        // GroupAdd that fills it. An empty or run-time name leaves the line without a group.
        WindowGroup* group = FindOrCreateWindowGroup(name.Text, name.Length, &failure);
        if (!group) return ReportLoadError(failure ? failure : MessageText(Msg::OutOfMemory), name.Text);
        SetLineWindowGroup(line, group);
    }
    // The second argument of GroupAdd is not a mode, so it is left out of this check. For the
    // others an empty mode or R is valid, and A only for GroupClose.
    if (line.Command == CmdGroupAdd || line.ArgCount < 2 || !IsLiteral(line.Args[1])) return ExecResult::Ok;
    const std::wstring_view mode = TextOf(line.Args[1]);
    const bool valid = mode.empty() || EqualsNoCase(mode.data(), mode.size(), L"R") ||
                       (line.Command == CmdGroupClose && EqualsNoCase(mode.data(), mode.size(), L"A"));
    return valid ? ExecResult::Ok : ParameterInvalid(2, line.Args[1]);
}

// The eager flags belong to the shared settings and are only ever turned on here, so a single
// SetFormat line affects the whole script, wherever it stands.
ExecResult CheckSetFormat(ScriptLine& line) {
    if (line.ArgCount == 0) return ExecResult::Ok;
    VarSettings& settings = VarConfig();
    const LineArg& kind = line.Args[0];
    if (!IsLiteral(kind)) {
        // Either format may change at run time: numbers must get their text eagerly.
        settings.EagerIntegerText = true;
        settings.EagerFloatText = true;
        return ExecResult::Ok;
    }
    const std::wstring_view name = TextOf(kind);
    const bool valueIsLiteral = line.ArgCount >= 2 && IsLiteral(line.Args[1]);
    const std::wstring_view value = line.ArgCount >= 2 ? TextOf(line.Args[1]) : std::wstring_view();
    if (StartsWithNoCase(name.data(), name.size(), L"Float")) {
        // The prefix test guarantees at least five characters, so the subtraction cannot wrap.
        // Only the ending "Fast" leaves the flag alone; plain "Float" turns it on.
        if (!EqualsNoCase(name.data() + 5, name.size() - 5, L"Fast")) settings.EagerFloatText = true;
        // "0.6", "10" or "0.3e": a number, possibly followed by the exponent letter.
        if (valueIsLiteral &&
            (value.size() >= 30 || ClassifyNumber(value, ScriptNumber | AllowTrailingText) == NotNumeric))
            return ParameterInvalid(2, line.Args[1]);
        return ExecResult::Ok;
    }
    if (StartsWithNoCase(name.data(), name.size(), L"Integer")) {
        if (!EqualsNoCase(name.data() + 7, name.size() - 7, L"Fast")) settings.EagerIntegerText = true;
        if (valueIsLiteral) {
            // Only the first letter counts, so "Hex", "h" and "D" pass. A literal empty value
            // yields a null character and is refused, while a missing value is not checked at all.
            const wchar_t first = value.empty() ? L'\0' : AsciiLower(value[0]);
            if (first != L'h' && first != L'd') return ParameterInvalid(2, line.Args[1]);
        }
        return ExecResult::Ok;
    }
    return ParameterInvalid(1, kind);
}

ExecResult DoLoadTimeWork(ScriptLine& line) {
    switch (line.Command) {
        case CmdSubAssign:
            if (line.ArgCount < 2) return ReportLoadError(Msg::Param2Required);
            return StoreNumericLiterals(line);
        case CmdAssign: case CmdAssignExpr: case CmdAddAssign: case CmdMultAssign: case CmdDivAssign:
        case CmdIfEqual: case CmdIfNotEqual: case CmdIfGreater: case CmdIfGreaterOrEqual: case CmdIfLess:
        case CmdIfLessOrEqual: case CmdIfBetween: case CmdIfNotBetween:
            return StoreNumericLiterals(line);
        case CmdRepeat:
            SetLoopKind(line, LoopKind::Count);
            return ExecResult::Ok;
        case CmdStringSplit: {
            // The element count goes to the array's variable 0 ("%s0").
            if (line.ArgCount == 0 || !IsLiteral(line.Args[0]) || line.Args[0].Length == 0) return ExecResult::Ok;
            // For an array named parts this resolves parts0 once. A name built at run time has
            // already left above, because its variable is not known yet.
            std::wstring name(TextOf(line.Args[0]));
            name += L'0';
            ScriptVar* var = ResolveVariable(name.c_str(), name.size(), ScopeRequest::Default);
            if (!var) return ExecResult::Fail;
            SetStringSplitCountVar(line, var);
            return ExecResult::Ok;
        }
        case CmdLoop:
            return ResolveLoopKind(line);
        case CmdWhile:
            SetLoopKind(line, LoopKind::While);
            return ExecResult::Ok;
        case CmdGroupAdd: case CmdGroupActivate: case CmdGroupDeactivate: case CmdGroupClose:
            return ResolveWindowGroup(line);
        case CmdSetFormat:
            return CheckSetFormat(line);
        case CmdGui:
            Flags().PersistentFlag = true;  // a script with a GUI keeps running after its auto-execute section
            return ExecResult::Ok;
        default:
            return ExecResult::Ok;
    }
}

// Function bodies: the line after the body's opening brace is its first line, and the
// braces inside count until the closing one ends the definition.
void TrackFunctionBody(ScriptLine& line) {
    FunctionDefinition& definition = CurrentDefinition();
    ScriptFunc* func = definition.Func;
    // No definition is open, so the line is outside any function body.
    if (!func) return;
    // This must run before the brace tests. If the body's first line is itself an opening brace,
    // Entry is set by then and the brace counts as a nested block; in an empty body the closing
    // brace becomes Entry.
    if (definition.BodyLinePending) {
        func->Entry = &line;
        if (func->ScopeMode == ScopeUnset) func->ScopeMode = ScopeAssumeLocal;
        definition.BodyLinePending = false;
    }
    if (line.Command == CmdBlockBegin) {
        if (!func->Entry) {
            MarkFunctionBodyBrace(line);  // opens the body
            definition.BodyLinePending = true;
        }
        ++definition.BlockDepth;
    } else if (line.Command == CmdBlockEnd) {
        // For "{", "{", "}", "}" the depth goes 1, 2, 1, 0, and only the last brace is marked and
        // ends the definition.
        if (--definition.BlockDepth <= 0) {
            definition.BlockDepth = 0;
            MarkFunctionBodyBrace(line);  // closes the body
            EndFunctionDefinition();
        }
    }
}

// Builds, links and finishes one line in that order. Load-time work and brace tracking get the
// line after it is linked, and waiting labels are pointed at it last.
ExecResult AppendNewLine(CommandId command, const wchar_t* const* argTexts, int argCount,
                         const uint8_t* const* literalMarks, ScriptLine** made) {
    bool labelsMayPoint = true;
    // FixedLineWithoutLabels with null texts is a signal, not a count: the line takes no
    // arguments, and labels waiting for a line go on waiting for a later one.
    if (argCount == FixedLineWithoutLabels && !argTexts) {
        labelsMayPoint = false;
        argCount = 0;
    }
    if (argCount < 0 || !argTexts) argCount = 0;
    if (argCount > 255) argCount = 255;

    ScriptLine* line = nullptr;
    if (BuildLine(command, argTexts, argCount, literalMarks, line) != ExecResult::Ok) return ExecResult::Fail;
    // A failure after this point leaves the line linked but not counted in LineCount.
    LinkLine(line);
    if (DoLoadTimeWork(*line) != ExecResult::Ok) return ExecResult::Fail;
    TrackFunctionBody(*line);
    if (labelsMayPoint && PointWaitingLabels(line) != ExecResult::Ok) return ExecResult::Fail;
    ++Script().LineCount;
    if (made) *made = line;
    return ExecResult::Ok;
}

}  // namespace

// Memory failures reach the caller in one form: exceptions from the string code inside become the
// same load error as a failed arena allocation. `made` may be null; otherwise it is cleared first
// and stays null on failure.
ExecResult AppendLine(CommandId command, const wchar_t* const* argTexts, int argCount,
                      const uint8_t* const* literalMarks, ScriptLine** made) {
    if (made) *made = nullptr;
    try {
        return AppendNewLine(command, argTexts, argCount, literalMarks, made);
    } catch (const std::bad_alloc&) {
        return ReportLoadError(Msg::OutOfMemory);
    }
}

ExecResult AppendLine(CommandId command, const wchar_t* const* argTexts, int argCount,
                      const uint8_t* const* literalMarks) {
    return AppendLine(command, argTexts, argCount, literalMarks, nullptr);
}

// The line is not linked or counted, takes no labels and gets no load-time work, so its integers
// have no stored value and a loop has no kind set here. Unlike in AppendLine, `made` must not be
// null.
ExecResult MakeDetachedLine(CommandId command, const wchar_t* const* argTexts, int argCount,
                            const uint8_t* const* literalMarks, ScriptLine** made) {
    *made = nullptr;
    if (argCount < 0 || !argTexts) argCount = 0;
    if (argCount > 255) argCount = 255;
    ScriptLine* line = nullptr;
    try {
        if (BuildLine(command, argTexts, argCount, literalMarks, line) != ExecResult::Ok) return ExecResult::Fail;
    } catch (const std::bad_alloc&) {
        return ReportLoadError(Msg::OutOfMemory);
    }
    *made = line;
    return ExecResult::Ok;
}
