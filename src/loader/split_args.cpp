// The lexical side of line construction: escape translation with literal marks, the
// first word of a line, MsgBox's argument count, and splitting the argument text.
#include <cwchar>

#include "loader/line_construction_internal.h"
#include "loader/reader.h"
#include "values/number_text.h"

namespace linebuild {

// `s` needs no terminator, but `word` does. The test inside the loop stops at a shorter `word`,
// the one after it refuses a longer one: "Els" against "Else" ends at i = 3 with 'e' left over.
// Only ASCII letters are folded.
bool EqualsNoCase(const wchar_t* s, size_t n, const wchar_t* word) {
    size_t i = 0;
    for (; i < n; ++i)
        if (word[i] == L'\0' || AsciiLower(s[i]) != AsciiLower(word[i])) return false;
    return word[i] == L'\0';
}

bool StartsWithNoCase(const wchar_t* s, size_t n, const wchar_t* word) {
    for (size_t i = 0; word[i]; ++i)
        if (i >= n || AsciiLower(s[i]) != AsciiLower(word[i])) return false;
    return true;
}

bool IsOperatorChar(wchar_t c) {
    switch (c) {
        case L' ': case L'\t': case L'"': case L'<': case L'>': case L'=': case L'/': case L'|':
        case L'^': case L',': case L':': case L'*': case L'&': case L'~': case L'!': case L'(':
        case L')': case L'[': case L']': case L'+': case L'-': case L'?': case L'.':
            return true;
        default:
            return false;
    }
}

// `from` may lie past the end, as when a caller passes the position after a final delimiter; the
// result is never more than Length.
size_t SkipBlanks(const MarkedText& line, size_t from) {
    while (line.IsBlankAt(from)) ++from;
    return from < line.Length ? from : line.Length;
}

size_t TrimBlanks(const MarkedText& line, size_t start, size_t end) {
    while (end > start && line.IsBlankAt(end - 1)) --end;
    return end;
}

// The output is never longer than the input and is not terminated; the returned length counts.
// With ` as the escape character, "a`,b" becomes "a,b" with marks 0, 1, 0, and the mark is what
// later keeps that comma from splitting the arguments.
size_t TranslateEscapes(const wchar_t* in, size_t n, wchar_t escapeChar, wchar_t* out, uint8_t* marks) {
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = in[i];
        // A lone escape character at the very end has nothing to escape and stays.
        if (c != escapeChar || i + 1 == n) {
            out[o] = c;
            marks[o++] = 0;
            continue;
        }
        c = EscapeSequenceChar(in[++i]);
        out[o] = c;
        marks[o++] = 1;
    }
    return o;
}

namespace {

bool EndsFirstWord(wchar_t c, wchar_t delimiter) {
    switch (c) {
        case L' ': case L'\t': case L'(': case L'<': case L'>': case L':': case L'=': case L'+':
        case L'-': case L'*': case L'/': case L'!': case L'~': case L'&': case L'|': case L'^':
        case L'[': case L'.': case L'?':
            return true;
        default:
            return c == delimiter;
    }
}

// The blank is what matters: "% x" is a forced expression, while "%x%" is an ordinary reference.
bool IsForcedExpressionAt(const MarkedText& line, size_t i) {
    return line.Is(i, Lexical().DerefChar) && i + 1 < line.Length && IsBlank(line.Text[i + 1]);
}

// NumericArgs lists argument positions counted from 1 and ends at a 0 or after seven entries.
bool SpecHasNumericParam(const CommandSpec& columns, int pos) {
    for (int k = 0; k < 7 && columns.NumericArgs[k] != 0; ++k)
        if (columns.NumericArgs[k] == pos) return true;
    return false;
}

// The end of the argument starting at `start`: its first splitting delimiter, or the
// end of the text. In a protected argument (a forced expression, a number, an
// expression value of Transform) a delimiter inside quotes or brackets does not split.
size_t ArgumentEnd(const MarkedText& line, size_t start, bool protectedArg) {
    const wchar_t delimiter = Lexical().Delimiter;
    bool inQuotes = false;
    int depth = 0;
    size_t p = start;
    for (; p < line.Length; ++p) {
        const wchar_t c = line.Text[p];
        if (c == L'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes) {
            // A closing bracket with none open is ignored, so `depth` cannot go below zero and
            // hide a later opening one.
            if (c == L'(' || c == L'[') ++depth;
            else if ((c == L')' || c == L']') && depth > 0) --depth;
        }
        if (c == delimiter && !line.Marks[p]) {
            // In "% f(a, b), c" the comma at 5 is passed over because depth is 1, and the argument
            // ends at 9. Unprotected, it would end at 5.
            if (protectedArg && (inQuotes || depth > 0)) continue;
            break;
        }
    }
    return p;
}

}  // namespace

// A text that begins with an ending character yields that one character as its word. "MsgBox, hi"
// ends at 6 and is Clean; "x:=1" ends at 1 and is not, because an operator follows directly.
// Marked characters do not end a word.
FirstWord FindFirstWord(const MarkedText& line, size_t from) {
    const wchar_t delimiter = Lexical().Delimiter;
    FirstWord word;
    size_t i = from;
    if (i < line.Length && !line.Marks[i] && EndsFirstWord(line.Text[i], delimiter)) {
        ++i;
    } else {
        while (i < line.Length && (line.Marks[i] || !EndsFirstWord(line.Text[i], delimiter))) ++i;
    }
    word.End = i;
    word.Clean = i == line.Length || line.Is(i, delimiter) || line.IsBlankAt(i) || line.Is(i, L'(');
    word.RestStart = SkipBlanks(line, i);
    return word;
}

// Both the current and the legacy command names count. The Clean test keeps "Send:=1" from being
// taken for a command.
bool StartsWithCommandWord(const MarkedText& line, size_t from) {
    if (from >= line.Length) return false;
    const FirstWord word = FindFirstWord(line, from);
    if (!word.Clean) return false;
    const wchar_t* name = line.Text + from;
    const size_t length = word.End - from;
    return LookupCommand(name, length) != CmdNoCommand || LookupLegacyCommand(name, length) != nullptr;
}

// Decides how many arguments MsgBox gets, so that commas in its message survive: SplitArguments
// gives the last allowed argument the whole rest. "Hello, world" yields 1. "4, Title, Hi, 10"
// yields 4 because the last part is a number, but "4, Title, Hi, Bob" yields 3 and the text stays
// "Hi, Bob".
int MsgBoxArgLimit(const MarkedText& line, size_t from) {
    const LexicalSettings& lex = Lexical();
    size_t delimiters[4] = {};
    int count = 0;
    for (size_t p = from; p < line.Length; ++p) {
        if (!line.Is(p, lex.Delimiter)) continue;
        // Only the first positions are stored, while `count` goes on, since the choice below
        // depends on the full number.
        if (count < 4) delimiters[count] = p;
        ++count;
    }
    if (count <= 1) return 1;
    // The options must be a literal integer; otherwise every comma belongs to the text.
    // A blank one stands for the default options ("MsgBox,, Title, Text").
    const size_t optionsStart = SkipBlanks(line, from);
    const size_t optionsEnd = TrimBlanks(line, optionsStart, delimiters[0]);
    if (optionsEnd > optionsStart &&
        !IsPureInteger(std::wstring_view(line.Text + optionsStart, optionsEnd - optionsStart)))
        return 1;
    if (count == 2) return 3;
    if (count == 3) {
        // The fourth part is the time-out only when it looks like one.
        const size_t start = SkipBlanks(line, delimiters[2] + 1);
        if (line.Is(start, lex.DerefChar)) return 4;
        const size_t end = TrimBlanks(line, start, line.Length);
        return IsPureNumber(std::wstring_view(line.Text + start, end - start)) ? 4 : 3;
    }
    // With more commas, the text must be a forced expression for a time-out to follow it.
    const size_t textStart = SkipBlanks(line, delimiters[1] + 1);
    // "4, Title, % f(a, b), 5" has four commas and yields 4; ArgumentEnd then protects the comma
    // inside the brackets.
    return IsForcedExpressionAt(line, textStart) ? 4 : 3;
}

// For these subcommands SplitArguments protects commas inside quotes and brackets from the third
// argument on; for others such a comma still splits unless another rule protects it.
bool TransformTakesExpressions(const wchar_t* subcommand, size_t length) {
    static const wchar_t* const expressionSubcommands[] = {
        L"Chr",  L"FromCodePage", L"Mod",  L"Pow",  L"Exp",  L"Sqrt",   L"Log",    L"Ln",
        L"Round", L"Ceil",        L"Floor", L"Abs", L"Sin",  L"Cos",    L"Tan",    L"ASin",
        L"ACos", L"ATan",         L"BitAnd", L"BitOr", L"BitXOr", L"BitNot", L"BitShiftLeft",
        L"BitShiftRight",
    };
    for (const wchar_t* word : expressionSubcommands)
        if (EqualsNoCase(subcommand, length, word)) return true;
    return false;
}

// Arguments are recorded as spans of `line`, without copying. "a,,b" gives three with the middle
// one empty, but "a," gives only one, because the loop ends once nothing follows the delimiter.
void SplitArguments(const MarkedText& line, size_t from, const CommandSpec& columns, CommandId command,
                    int limit, SplitResult& out) {
    out = SplitResult();
    if (limit > MaxArgLimit) limit = MaxArgLimit;
    size_t pos = SkipBlanks(line, from);
    while (pos < line.Length && out.Count < limit) {
        const int index = out.Count;  // zero-based
        if (index == 2 && IsIfWinCommand(command) && StartsWithCommandWord(line, pos)) {
            // "IfWinExist, Title, Text, Send x": the rest is the action, not ExcludeTitle.
            out.HasAction = true;
            out.ActionStart = pos;
            break;
        }
        ArgSpan& arg = out.Args[out.Count++];
        arg.Start = pos;
        size_t end;
        // The last allowed argument takes everything left, delimiters included.
        if (index == limit - 1) {
            end = line.Length;
            pos = line.Length;
        } else {
            const int position = index + 1;
            bool protectedArg = IsForcedExpressionAt(line, pos) || SpecHasNumericParam(columns, position);
            // From position 3 on, Args[1] is already complete and holds the subcommand, so it can
            // be looked up here.
            if (!protectedArg && command == CmdTransform && position >= 3) {
                const ArgSpan& subcommand = out.Args[1];
                protectedArg = TransformTakesExpressions(line.Text + subcommand.Start, subcommand.Length());
            }
            end = ArgumentEnd(line, pos, protectedArg);
            pos = end < line.Length ? SkipBlanks(line, end + 1) : line.Length;
        }
        arg.End = TrimBlanks(line, arg.Start, end);
    }
}

// Only the first unmarked delimiter is considered. "5, Send hi" is cut to "5" with the action
// starting at "Send", while "5, b, Send hi" stays whole because "b" is not a command. `last` and
// `actionStart` change only when the result is true.
bool CutSameLineAction(const MarkedText& line, ArgSpan& last, size_t& actionStart) {
    const wchar_t delimiter = Lexical().Delimiter;
    for (size_t p = last.Start; p < last.End; ++p) {
        if (!line.Is(p, delimiter)) continue;
        const size_t start = SkipBlanks(line, p + 1);
        if (start >= last.End || !StartsWithCommandWord(line, start)) return false;
        last.End = TrimBlanks(line, last.Start, p);
        actionStart = start;
        return true;
    }
    return false;
}

}  // namespace linebuild
