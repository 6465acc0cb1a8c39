// The two forms of IF: an expression, or the legacy comparison "IF var op value".
#include "base/messages.h"
#include "core/error_report.h"
#include "loader/line_construction_internal.h"
#include "loader/reader.h"

namespace linebuild {
namespace {

struct ComparisonOperator {
    const wchar_t* Text;
    CommandId Command;
    bool IsWord;  // a word operator must end at a blank or the end of the line
};

// Longer spellings before their prefixes ("<>" before "<", "is not" before "is").
constexpr ComparisonOperator Operators[] = {
    {L"<>", CmdIfNotEqual, false},       {L"<=", CmdIfLessOrEqual, false},
    {L"<", CmdIfLess, false},            {L">=", CmdIfGreaterOrEqual, false},
    {L">", CmdIfGreater, false},         {L"!=", CmdIfNotEqual, false},
    {L"=", CmdIfEqual, false},           {L"between", CmdIfBetween, true},
    {L"contains", CmdIfContains, true},  {L"in", CmdIfIn, true},
    {L"is not", CmdIfIsNot, true},       {L"is", CmdIfIs, true},
    {L"not between", CmdIfNotBetween, true}, {L"not contains", CmdIfNotContains, true},
    {L"not in", CmdIfNotIn, true},
};

// Matches `op` at `at`, where a space in `op` stands for one or more blanks. Returns
// the length matched, or 0.
size_t MatchOperator(const MarkedText& line, size_t at, const ComparisonOperator& op) {
    size_t p = at;
    for (const wchar_t* c = op.Text; *c; ++c) {
        if (*c == L' ') {
            if (!line.IsBlankAt(p)) return 0;
            p = SkipBlanks(line, p);
            continue;
        }
        if (p >= line.Length || line.Marks[p] || AsciiLower(line.Text[p]) != AsciiLower(*c)) return 0;
        ++p;
    }
    if (op.IsWord && p < line.Length && !line.IsBlankAt(p)) return 0;
    return p - at;
}

// Overwrites [at, at + length) with the delimiter and blanks: the comparison's arguments
// then split like any others.
void ReplaceWithDelimiter(MarkedText& line, size_t at, size_t length) {
    line.Text[at] = Lexical().Delimiter;
    for (size_t i = at + 1; i < at + length; ++i) line.Text[i] = L' ';
}

// The " and " of the between forms: the position of its "a", or 0 when there is none.
size_t FindBetweenAnd(const MarkedText& line, size_t from) {
    for (size_t p = from; p + 4 < line.Length; ++p) {
        if (!line.IsBlankAt(p) || !line.IsBlankAt(p + 4)) continue;
        bool match = true;
        for (size_t k = 0; k < 3 && match; ++k)
            match = !line.Marks[p + 1 + k] && AsciiLower(line.Text[p + 1 + k]) == L"and"[k];
        if (match) return p + 1;
    }
    return 0;
}

void MakeExpression(MarkedText& line, size_t rest, IfParse& out) {
    out.Command = CmdIfExpression;
    out.ArgsStart = rest;
    // "if (x) {": the brace opens the IF's block.
    if (line.Length > rest && line.Is(line.Length - 1, L'{')) {
        line.Length = TrimBlanks(line, rest, line.Length - 1);
        out.OpenBrace = true;
    }
}

}  // namespace

ExecResult ParseIfLine(MarkedText& line, size_t rest, const wchar_t* detail, IfParse& out) {
    out = IfParse();
    const LexicalSettings& lex = Lexical();
    if (line.Is(rest, L'(') || (line.Is(rest, lex.DerefChar) && rest + 1 < line.Length && IsBlank(line.Text[rest + 1]))) {
        MakeExpression(line, rest, out);
        return ExecResult::Ok;
    }
    size_t nameEnd = rest;
    while (nameEnd < line.Length && !line.IsOperatorAt(nameEnd) && !line.Is(nameEnd, lex.Delimiter)) ++nameEnd;
    // "if not x" negates an expression; a variable cannot be called Not here.
    if (EqualsNoCase(line.Text + rest, nameEnd - rest, L"not")) {
        MakeExpression(line, rest, out);
        return ExecResult::Ok;
    }
    const size_t opStart = SkipBlanks(line, nameEnd);
    for (const ComparisonOperator& op : Operators) {
        const size_t length = MatchOperator(line, opStart, op);
        if (!length) continue;
        ReplaceWithDelimiter(line, opStart, length);
        if (IsBetweenCommand(op.Command)) {
            const size_t andAt = FindBetweenAnd(line, opStart + length - 1);
            if (!andAt) return ReportLoadError(Msg::BetweenWithoutAnd, detail);
            ReplaceWithDelimiter(line, andAt, 3);
        }
        out.Command = op.Command;
        out.ArgsStart = rest;
        return ExecResult::Ok;
    }
    MakeExpression(line, rest, out);
    return ExecResult::Ok;
}

}  // namespace linebuild
