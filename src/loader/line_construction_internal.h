#pragma once
// Shared by the line builder's source files (parse_line, parse_if, split_args,
// legacy_conversions, append_line); not part of the loader's interface.
#include <cstddef>
#include <cstdint>

#include "base/chars.h"
#include "base/exec_result.h"
#include "loader/command_table.h"

namespace linebuild {

// s[0..n) is `word` (ASCII letters without case).
bool EqualsNoCase(const wchar_t* s, size_t n, const wchar_t* word);
// s[0..n) begins with `word` (ASCII letters without case).
bool StartsWithNoCase(const wchar_t* s, size_t n, const wchar_t* word);

// The characters that end an operand: space, tab, double quote and
// < > = / | ^ , : * & ~ ! ( ) [ ] + - ? .
bool IsOperatorChar(wchar_t c);

// A logical line after escape translation: every character produced by an escape
// sequence carries a mark and is never taken for a delimiter, a dereference character,
// an operator or a blank. Text has room for a terminator after Length characters.
struct MarkedText {
    wchar_t* Text = nullptr;
    uint8_t* Marks = nullptr;
    size_t Length = 0;

    // Character i is `c` and not marked.
    bool Is(size_t i, wchar_t c) const { return i < Length && Text[i] == c && !Marks[i]; }
    bool IsBlankAt(size_t i) const { return i < Length && IsBlank(Text[i]) && !Marks[i]; }
    bool IsOperatorAt(size_t i) const { return i < Length && IsOperatorChar(Text[i]) && !Marks[i]; }
};

// Unmarked blanks from `from` on skipped.
size_t SkipBlanks(const MarkedText& line, size_t from);
// The end of [start, end) without its unmarked trailing blanks.
size_t TrimBlanks(const MarkedText& line, size_t start, size_t end);

// The escape character followed by a, b, f, n, r, t or v becomes BEL, BS, FF, LF, CR,
// TAB or VT; followed by anything else, that character. The result is marked. `out`
// and `marks` have room for n characters; returns the length written.
size_t TranslateEscapes(const wchar_t* in, size_t n, wchar_t escapeChar, wchar_t* out, uint8_t* marks);

// The first word of the text at `from`: up to a space, tab, delimiter or one of
// ( < > : = + - * / ! ~ & | ^ [ . ? (when the text starts with one of these, that one
// character). `RestStart` is after it and its blanks; `Clean` tells that the character
// after it is the delimiter, a blank, "(" or the end.
struct FirstWord {
    size_t End = 0;
    size_t RestStart = 0;
    bool Clean = false;
};
FirstWord FindFirstWord(const MarkedText& line, size_t from);

// Whether the text at `from` starts with a cleanly separated command word of the main
// or the legacy table (the test for a same-line action).
bool StartsWithCommandWord(const MarkedText& line, size_t from);

// ---- IF lines ----

struct IfParse {
    CommandId Command = CmdIfExpression;
    size_t ArgsStart = 0;
    bool OpenBrace = false;  // an expression IF ended in "{": a "{" line follows
};
// An "IF" line whose rest starts at `rest`: the expression form or the legacy
// comparison (whose operator is overwritten with the delimiter so that the arguments
// split normally; the IfExpression brace is cut off by shortening `line`). Fail after
// reporting "BETWEEN requires the word AND." with `detail`.
ExecResult ParseIfLine(MarkedText& line, size_t rest, const wchar_t* detail, IfParse& out);

// ---- Splitting ----

struct ArgSpan {
    size_t Start = 0;
    size_t End = 0;
    size_t Length() const { return End - Start; }
};

struct SplitResult {
    int Count = 0;
    ArgSpan Args[MaxArgLimit];
    size_t ActionStart = 0;  // a same-line action starts here, when HasAction
    bool HasAction = false;
};

// How many arguments a MsgBox whose arguments start at `from` gets: 1, 3 or 4.
int MsgBoxArgLimit(const MarkedText& line, size_t from);

// Splits the arguments starting at `from` into at most `limit` spans; the last one
// takes the rest of the text. `columns` gives the numeric parameters; `command` is the
// main-table command (CmdNoCommand for a legacy row) for the rules of Transform and of
// the IfWin commands' same-line action.
void SplitArguments(const MarkedText& line, size_t from, const CommandSpec& columns, CommandId command,
                    int limit, SplitResult& out);

// Same-line action of the IF commands: when the text after the first unmarked delimiter
// of `last` starts with a command word, `last` is cut before that delimiter and the
// action's start is returned through `actionStart`.
bool CutSameLineAction(const MarkedText& line, ArgSpan& last, size_t& actionStart);

// Whether a Transform sub-command takes expressions as its values (Chr, Mod, Pow, ...);
// false for Asc, Deref, HTML, ToCodePage, an empty and an unknown one.
bool TransformTakesExpressions(const wchar_t* subcommand, size_t length);

// ---- Legacy commands ----

// Adds the lines a legacy command other than the plain renames (SameArgs) becomes.
// `args` and `marks` are the given arguments, split and terminated.
ExecResult AppendLegacyConversion(const LegacyCommand& row, const wchar_t* const* args,
                                  const uint8_t* const* marks, int count);

}  // namespace linebuild
