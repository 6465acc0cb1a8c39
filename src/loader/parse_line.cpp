// ParseLogicalLine: what a logical line is (a command, an assignment, an IF, a bare
// expression, a legacy command) and how its text splits into arguments. The lines it
// makes go to AppendLine; a same-line action is parsed the same way afterwards.
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "base/messages.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/arg_refs.h"
#include "names/functions.h"
#include "loader/line_construction.h"
#include "loader/line_construction_internal.h"
#include "loader/reader.h"
#include "names/scopes.h"

namespace {

using namespace linebuild;


// What a line was recognised as: the command (or legacy row) and where its arguments
// start in the (possibly rewritten) text.
struct Recognized {
    CommandId Command = CmdNoCommand;
    const LegacyCommand* Legacy = nullptr;
    size_t ArgsStart = 0;
    bool OpenBrace = false;  // a "{" line follows the line
};

bool IsNameChar(wchar_t c) {
    return c >= 128 || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'_' || c == L'$' || c == L'#' || c == L'@';
}

void WholeLineIsExpression(Recognized& rec) {
    rec.Command = CmdExpressionLine;
    rec.ArgsStart = 0;
}

bool HasOperatorCharFrom(const MarkedText& line, size_t from) {
    for (size_t p = from; p < line.Length; ++p)
        if (line.IsOperatorAt(p)) return true;
    return false;
}

// Whether the right side of an assignment operator lists several expressions: an
// unmarked delimiter outside quotes and brackets. For += and -= the text after that
// delimiter may instead be the time unit ("x += 5, days").
bool RightSideIsList(const MarkedText& line, size_t from, bool allowsTimeUnit) {
    const wchar_t delimiter = Lexical().Delimiter;
    bool inQuotes = false;
    int depth = 0;
    for (size_t p = from; p < line.Length; ++p) {
        const wchar_t c = line.Text[p];
        if (c == L'"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes) continue;
        if (c == L'(' || c == L'[') ++depth;
        else if ((c == L')' || c == L']') && depth > 0) --depth;
        else if (depth == 0 && line.Is(p, delimiter))
            return !(allowsTimeUnit && !HasOperatorCharFrom(line, SkipBlanks(line, p + 1)));
    }
    return false;
}

// Turns "x <op> value" into "x, value" for the splitter: the operator's characters
// become the delimiter and a blank.
void ReplaceOperator(MarkedText& line, size_t at, size_t length) {
    line.Text[at] = Lexical().Delimiter;
    for (size_t i = at + 1; i < at + length; ++i) line.Text[i] = L' ';
}

// Makes the text "operand,1" (the increment forms become += or -= with 1).
void MakeIncrement(MarkedText& line, size_t operandStart, size_t operandEnd) {
    const size_t length = operandEnd - operandStart;
    std::wmemmove(line.Text, line.Text + operandStart, length);
    std::memmove(line.Marks, line.Marks + operandStart, length);
    line.Text[length] = Lexical().Delimiter;
    line.Text[length + 1] = L'1';
    line.Marks[length] = line.Marks[length + 1] = 0;
    line.Length = length + 2;
}

// Assignment and operator forms, decided on the first characters after the first word.
// Returns true when they decided what the line is.
bool ParseOperatorForm(MarkedText& line, const FirstWord& word, size_t rest, Recognized& rec) {
    if (rest >= line.Length || line.Marks[rest]) return false;
    const wchar_t c0 = line.Text[rest];
    const wchar_t c1 = rest + 1 < line.Length && !line.Marks[rest + 1] ? line.Text[rest + 1] : L'\0';
    if (c0 == L'=') {
        // The legacy assignment: the text after "=" is taken literally.
        ReplaceOperator(line, rest, 1);
        rec.Command = CmdAssign;
        return true;
    }
    if (c1 == L'=') {
        CommandId op = CmdNoCommand;
        switch (c0) {
            case L':': op = CmdAssignExpr; break;
            case L'+': op = CmdAddAssign; break;
            case L'-': op = CmdSubAssign; break;
            case L'*': op = CmdMultAssign; break;
            case L'/': op = CmdDivAssign; break;
            case L'&': case L'^': case L'|': case L'.':
                WholeLineIsExpression(rec);
                return true;
            default: break;
        }
        if (op != CmdNoCommand) {
            if (RightSideIsList(line, rest + 2, op == CmdAddAssign || op == CmdSubAssign)) {
                WholeLineIsExpression(rec);  // "x := 1, y := 2"
                return true;
            }
            ReplaceOperator(line, rest, 2);
            rec.Command = op;
            return true;
        }
    }
    if (((c0 == L'/' || c0 == L'<' || c0 == L'>') && c1 == c0) && line.Is(rest + 2, L'=')) {
        WholeLineIsExpression(rec);  // //= <<= >>=
        return true;
    }
    if (word.End == 1 && !line.Marks[0] && (line.Text[0] == L'+' || line.Text[0] == L'-') && c0 == line.Text[0]) {
        // ++x and --x: a plain variable is incremented by the command, anything else is
        // an expression.
        const size_t operand = SkipBlanks(line, rest + 1);
        if (HasOperatorCharFrom(line, operand)) {
            WholeLineIsExpression(rec);
        } else {
            rec.Command = c0 == L'+' ? CmdAddAssign : CmdSubAssign;
            MakeIncrement(line, operand, line.Length);
        }
        return true;
    }
    if (c0 == L'.' && IsNameChar(c1)) {
        // x.y.z(...), x.y[...] and x.y := ... are method calls, item access and property
        // assignments.
        size_t p = rest;
        while (line.Is(p, L'.') && p + 1 < line.Length && !line.Marks[p + 1] && IsNameChar(line.Text[p + 1])) {
            ++p;
            while (p < line.Length && !line.Marks[p] && IsNameChar(line.Text[p])) ++p;
        }
        const size_t q = SkipBlanks(line, p);
        if (line.Is(p, L'(') || line.Is(p, L'[') || (line.Is(q, L':') && line.Is(q + 1, L'='))) {
            WholeLineIsExpression(rec);
            return true;
        }
    }
    return false;
}

bool HasTernary(const MarkedText& line, size_t from) {
    size_t p = from;
    while (p < line.Length && !line.Is(p, L'?')) ++p;
    for (++p; p < line.Length; ++p)
        if (line.Is(p, L':')) return true;
    return false;
}

bool HasDoubleColon(const MarkedText& line) {
    for (size_t p = 0; p + 1 < line.Length; ++p)
        if (line.Is(p, L':') && line.Is(p + 1, L':')) return true;
    return false;
}

// The command word, or what the rest of the line makes of an unknown first word.
ExecResult ParseCommandForm(MarkedText& line, const FirstWord& word, size_t rest, const wchar_t* detail,
                            Recognized& rec) {
    const wchar_t* name = line.Text;
    const size_t nameLength = word.End;
    if (word.Clean) {
        if (CommandId id = LookupCommand(name, nameLength)) {
            rec.Command = id;
            rec.ArgsStart = rest;
            return ExecResult::Ok;
        }
        if (const LegacyCommand* legacy = LookupLegacyCommand(name, nameLength)) {
            rec.Legacy = legacy;
            rec.ArgsStart = rest;
            return ExecResult::Ok;
        }
        if (rest >= line.Length && EqualsNoCase(name, nameLength, L"Loop{")) {
            rec.Command = CmdLoop;
            rec.ArgsStart = line.Length;
            rec.OpenBrace = true;
            return ExecResult::Ok;
        }
    }
    if (line.IsOperatorAt(rest)) {
        const wchar_t c = line.Text[rest];
        if (c == L'?' || HasTernary(line, rest)) {
            WholeLineIsExpression(rec);
            return ExecResult::Ok;
        }
        if ((c == L'+' || c == L'-') && line.Is(rest + 1, c)) {
            if (SkipBlanks(line, rest + 2) < line.Length) {
                WholeLineIsExpression(rec);  // "x++ , y"
            } else {
                rec.Command = c == L'+' ? CmdAddAssign : CmdSubAssign;  // "x++"
                line.Text[rest] = Lexical().Delimiter;
                line.Text[rest + 1] = L'1';
                line.Length = rest + 2;
                rec.ArgsStart = 0;
            }
            return ExecResult::Ok;
        }
    }
    if (line.Is(rest, L'(') || line.Is(rest, L'[')) {
        WholeLineIsExpression(rec);
        return ExecResult::Ok;
    }
    return ReportLoadError(HasDoubleColon(line) ? MessageText(Msg::InvalidHotkey) : MessageText(Msg::UnrecognizedAction), detail);
}

ExecResult Recognize(MarkedText& line, const wchar_t* detail, Recognized& rec) {
    const FirstWord word = FindFirstWord(line, 0);
    if (word.End > MaxVarNameLength) return ReportLoadError(Msg::UnrecognizedAction, detail);
    size_t rest = word.RestStart;
    if (line.Is(rest, Lexical().Delimiter)) {
        // "Word, ..." is a command line whatever follows.
        return ParseCommandForm(line, word, SkipBlanks(line, rest + 1), detail, rec);
    }
    if (word.Clean && EqualsNoCase(line.Text, word.End, L"if")) {
        IfParse parse;
        if (ParseIfLine(line, rest, detail, parse) != ExecResult::Ok) return ExecResult::Fail;
        rec.Command = parse.Command;
        rec.ArgsStart = parse.ArgsStart;
        rec.OpenBrace = parse.OpenBrace;
        return ExecResult::Ok;
    }
    if (ParseOperatorForm(line, word, rest, rec)) return ExecResult::Ok;
    return ParseCommandForm(line, word, rest, detail, rec);
}

// The name the count messages use; the expression IF has none of its own.
std::wstring CommandNameForMessages(const CommandSpec& columns, CommandId command) {
    if (columns.Name[0]) return columns.Name;
    return command == CmdIfExpression ? L"If" : L"";
}

ExecResult CheckArgumentCounts(const CommandSpec& columns, CommandId command, const SplitResult& split,
                               const wchar_t* detail) {
    const int required = columns.RequiredArgs;
    if (split.Count < required) {
        const std::wstring message = L"\"" + CommandNameForMessages(columns, command) + L"\" requires at least " +
                                     std::to_wstring(required) + L" parameter" + (required > 1 ? L"s" : L"") + L".";
        return ReportLoadError(message.c_str(), detail);
    }
    for (int i = 0; i < required; ++i) {
        if (split.Args[i].Length()) continue;
        const std::wstring message = L"\"" + CommandNameForMessages(columns, command) +
                                     L"\" requires that parameter #" + std::to_wstring(i + 1) + L" be non-blank.";
        return ReportLoadError(message.c_str(), detail);
    }
    return ExecResult::Ok;
}

// The legacy comparisons IfEqual ... IfLessOrEqual, which take a same-line action too.
bool IsLegacyComparison(const Recognized& rec) {
    return rec.Legacy && rec.Legacy->Conversion == LegacyConversion::SameArgs && IsIfOperator(rec.Legacy->Target);
}

// Builds the line(s) of `line`. When it carries a same-line action, `actionStart` tells
// where it starts; the caller parses it next.
ExecResult BuildLines(MarkedText& line, CommandId preset, const wchar_t* detail, bool& hasAction,
                      size_t& actionStart) {
    hasAction = false;
    Recognized rec;
    if (preset == CmdExpressionLine) WholeLineIsExpression(rec);
    else if (Recognize(line, detail, rec) != ExecResult::Ok) return ExecResult::Fail;

    const CommandSpec& columns = rec.Legacy ? rec.Legacy->Columns : CommandRow(rec.Command);
    const CommandId command = rec.Legacy ? CommandId(CmdNoCommand) : rec.Command;
    int limit = rec.Legacy ? columns.ArgLimit : ArgLimitFor(command, Script().LegacyDialect);
    if (command == CmdMsgBox) {
        const int count = MsgBoxArgLimit(line, rec.ArgsStart);
        if (count < limit) limit = count;
    }
    SplitResult split;
    SplitArguments(line, rec.ArgsStart, columns, command, limit, split);
    if (split.HasAction) {
        hasAction = true;
        actionStart = split.ActionStart;
    }
    if (CheckArgumentCounts(columns, command, split, detail) != ExecResult::Ok) return ExecResult::Fail;

    const wchar_t* texts[MaxArgLimit];
    const uint8_t* marks[MaxArgLimit];
    auto terminate = [&] {
        // Every argument ends before the next one (and before an action) starts.
        for (int i = 0; i < split.Count; ++i) {
            const ArgSpan& arg = split.Args[i];
            line.Text[arg.End] = L'\0';
            texts[i] = line.Text + arg.Start;
            marks[i] = line.Marks + arg.Start;
        }
    };

    CommandId target = command;
    if (rec.Legacy) {
        if (rec.Legacy->Conversion != LegacyConversion::SameArgs) {
            terminate();
            return AppendLegacyConversion(*rec.Legacy, texts, marks, split.Count);
        }
        target = rec.Legacy->Target;
    }

    if (!hasAction && split.Count > 0 && (IsNamedIfCommand(target) || IsLegacyComparison(rec)))
        hasAction = CutSameLineAction(line, split.Args[split.Count - 1], actionStart);

    bool openBrace = rec.OpenBrace;
    if ((target == CmdLoop || target == CmdWhile) && split.Count == 1) {
        ArgSpan& arg = split.Args[0];
        if (arg.End > arg.Start && line.Is(arg.End - 1, L'{')) {
            // "Loop, 5 {" and "While x {": the brace opens the body.
            arg.End = TrimBlanks(line, arg.Start, arg.End - 1);
            openBrace = true;
            if (arg.End == arg.Start) {
                if (target == CmdWhile) return ReportLoadError(Msg::Param1Required, detail);
                split.Count = 0;
            }
        }
    }

    terminate();
    if (AppendLine(target, texts, split.Count, marks) != ExecResult::Ok) return ExecResult::Fail;
    if (openBrace && AppendLine(CmdBlockBegin, nullptr, 0, nullptr) != ExecResult::Ok) return ExecResult::Fail;
    return ExecResult::Ok;
}

// "Global", "Local" or "Static" followed by a blank or the end.
bool StartsWithDeclarationWord(const wchar_t* text, size_t length) {
    size_t word = 0;
    while (word < length && !IsBlank(text[word])) ++word;
    return EqualsNoCase(text, word, L"Global") || EqualsNoCase(text, word, L"Local") ||
           EqualsNoCase(text, word, L"Static");
}

ExecResult ParseDeclarationInitializer(wchar_t* text, size_t length) {
    return ParseLogicalLine(text, length, CmdNoCommand);
}

ExecResult AppendDeclarationBrace(bool open) {
    return AppendLine(open ? CmdBlockBegin : CmdBlockEnd, nullptr, 0, nullptr);
}

}  // namespace

ExecResult ParseLogicalLine(const wchar_t* text, size_t length, CommandId preset) {
    try {
        if (preset != CmdExpressionLine && InFunctionDefinition() && StartsWithDeclarationWord(text, length)) {
            // Declarations see the text as written: their initialisers translate their own
            // escapes, and a line that is no declaration after all is parsed below.
            SetDeclarationLineParser(ParseDeclarationInitializer);
            SetDeclarationBraceAppender(AppendDeclarationBrace);
            std::wstring copy(text, length);
            bool handled = false;
            if (ProcessDeclaration(copy.data(), length, handled) != ExecResult::Ok) return ExecResult::Fail;
            if (handled) return ExecResult::Ok;
        }
        std::vector<wchar_t> chars(length + 1);
        std::vector<uint8_t> marks(length + 1);
        MarkedText line;
        line.Text = chars.data();
        line.Marks = marks.data();
        line.Length = TranslateEscapes(text, length, Lexical().EscapeChar, line.Text, line.Marks);
        line.Text[line.Length] = L'\0';
        std::wstring detail(text, length);
        for (;;) {
            bool hasAction = false;
            size_t actionStart = 0;
            if (BuildLines(line, preset, detail.c_str(), hasAction, actionStart) != ExecResult::Ok) return ExecResult::Fail;
            if (!hasAction) return ExecResult::Ok;
            // The action is already translated: it is parsed from its marks, not from
            // its text, so an escaped character stays escaped.
            const size_t actionLength = line.Length - actionStart;
            std::wmemmove(line.Text, line.Text + actionStart, actionLength);
            std::memmove(line.Marks, line.Marks + actionStart, actionLength);
            line.Length = actionLength;
            line.Text[actionLength] = L'\0';
            detail.assign(line.Text, actionLength);
            preset = CmdNoCommand;
        }
    } catch (const std::bad_alloc&) {
        return ReportLoadError(Msg::OutOfMemory);
    }
}
