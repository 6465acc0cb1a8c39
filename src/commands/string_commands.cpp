// StringLeft, StringRight, StringMid, StringTrimLeft, StringTrimRight, StringLower,
// StringUpper, StringLen and StringGetPos: output variable first, input text second.
#include <windows.h>

#include <string>
#include <string_view>

#include "commands/text_commands.h"
#include "events/thread_state.h"
#include "commands/command_routines.h"
#include "values/error_level.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/script_var.h"

namespace {

// Stands for "no limit" when Count is omitted or blank; StringMid cuts it down to what the text
// holds.
constexpr int64_t DefaultMidCount = 2147483647;

int64_t Clamp(int64_t value, int64_t low, int64_t high) { return value < low ? low : value > high ? high : value; }

bool IsWhiteSpace(wchar_t ch) { return ch == L' ' || (ch >= L'\t' && ch <= L'\r'); }

// Start is zero-based here and must already lie within the text, as only the count is checked; a
// count of zero or less empties the output.
ExecResult AssignPart(ScriptVar& out, const wchar_t* text, int64_t start, int64_t count) {
    if (count <= 0) return out.AssignText();
    return out.AssignText(text + start, ptrdiff_t(count));
}

// Start is one-based. The requested range is first brought to a left edge of at least 1, then its
// right edge is cut at the end of the text. With "abcdef", Start 3 and Count 2 give "cd", while
// Start 4, Count 2 and L also give "cd".
ExecResult StringMid(ScriptLine* line, ScriptVar& out, const wchar_t* text, int64_t length) {
    int64_t start = ArgToInteger(line, 2);
    int64_t count = line->ArgCount < 4 || ArgLength(line, 3) == 0 ? DefaultMidCount : ArgToInteger(line, 3);
    if (count < 1) return out.AssignText();
    const wchar_t* flag = ArgText(4);
    if (flag[0] == L'L' || flag[0] == L'l') {
        // The range ends at Start and reaches Count characters to the left.
        if (start < 1) return out.AssignText();
        start = start - count + 1;
        if (start < 1) {
            // The part of the range that falls before the text is taken off the count. Start 2,
            // Count 5 and L give a start of -2, so the count drops by 3 to 2 and the result is the
            // first two characters.
            count -= 1 - start;
            start = 1;
        }
    } else if (start < 1) {
        // Without L a start below 1 just moves to the first character and the count stays whole.
        start = 1;
    }
    // This comes after the L adjustment, so a range that begins past the end but reaches back into
    // the text still yields something: "abc" with Start 5, Count 3 and L gives "c".
    if (start > length) return out.AssignText();
    const int64_t take = count < length - start + 1 ? count : length - start + 1;
    return AssignPart(out, text, start - 1, take);
}

// A letter is a word's first only at the start of the text or right after white space, so a
// digit or a punctuation mark before it keeps it lower case ("1st", "it's").
void TitleCase(wchar_t* text, size_t length) {
    bool wordStart = true;
    for (size_t i = 0; i < length; ++i) {
        wchar_t ch = text[i];
        if (IsCharAlphaW(ch)) {
            if (wordStart) CharUpperBuffW(text + i, 1);
            else CharLowerBuffW(text + i, 1);
        }
        // Set for every character, letters included, so any character that is not white space ends
        // the chance of a capital until the next gap.
        wordStart = IsWhiteSpace(ch);
    }
}

enum class CaseChange : uint8_t { Lower, Upper };

void ConvertCase(CaseChange change, bool title, wchar_t* text, size_t length) {
    if (length == 0) return;
    // Title case overrides the direction, so both commands give the same result with the T option.
    if (title) TitleCase(text, length);
    else if (change == CaseChange::Lower) CharLowerBuffW(text, DWORD(length));
    else CharUpperBuffW(text, DWORD(length));
}

// Converts directly in the variable's buffer when input and output resolve to the same ordinary
// variable and the argument text is that very buffer. In every other case it works on a copy,
// which leaves the input variable unchanged.
ExecResult StringCase(ScriptLine* line, ScriptVar& out, const wchar_t* text, size_t length, CaseChange change) {
    const bool title = WordEquals(std::wstring_view(ArgText(2), ArgLength(line, 2)), L"T");
    ScriptVar* input = ArgVariable(1);
    ScriptVar* target = out.Resolved();
    if (input && input->Resolved() == target && target->Kind == KindNormal && text == target->Contents) {
        ConvertCase(change, title, target->Contents, length);  // the same variable: in place
        return target->CloseDirectWrite();
    }
    std::wstring copy(text, length);
    ConvertCase(change, title, copy.data(), copy.size());
    return out.AssignText(copy.c_str(), ptrdiff_t(copy.size()));
}

// Whether needle matches text at position `at`, by the thread's case rule.
bool MatchesAt(std::wstring_view text, std::wstring_view needle, size_t at, CaseSense mode) {
    // Cutting the text off right after the candidate leaves the search no room to run on to a
    // later match, so each test stays short.
    return FindTextCase(text.substr(0, at + needle.size()), needle, mode, at) == at;
}

ExecResult StringGetPos(ScriptLine* line, ScriptVar& out, const wchar_t* text, size_t length) {
    const std::wstring_view haystack(text, length);
    const std::wstring_view needle(ArgText(2), ArgLength(line, 2));
    const std::wstring_view side(ArgText(3), ArgLength(line, 3));
    const CaseSense mode = CaseSense(CurrentThread().CaseSenseMode);

    int64_t occurrence = 1;
    // An occurrence number is read only after an L or R, so "R2" means the second match from the
    // right. A lone letter, or the plain "1" that also selects the right side, keeps the first.
    if (side.size() > 1 && (side[0] == L'L' || side[0] == L'l' || side[0] == L'R' || side[0] == L'r'))
        occurrence = TextToInteger(side.substr(1));
    const bool fromRight = !side.empty() && (side[0] == L'1' || side[0] == L'R' || side[0] == L'r');
    int64_t offset = line->ArgCount >= 5 ? ArgToInteger(line, 4) : 0;
    if (offset < 0) offset = 0;

    // Positions are zero-based from the left, whichever side is searched, and -1 means not found.
    int64_t position = -1;
    // An empty search text counts as found at 0, whatever the offset or occurrence.
    if (needle.empty()) {
        position = 0;
    } else if (occurrence >= 1 && uint64_t(offset) < length && needle.size() <= length) {
        if (!fromRight) {
            size_t from = size_t(offset);
            for (int64_t found = 0; found < occurrence; ++found) {
                size_t at = FindTextCase(haystack, needle, mode, from);
                if (at == std::wstring_view::npos) {
                    position = -1;
                    break;
                }
                position = int64_t(at);
                // Matches do not overlap: searching "aaaa" for "aa" finds 0, then 2, and a third
                // occurrence fails.
                from = at + needle.size();
            }
        } else {
            // The last Offset characters are out of reach. Occurrences are counted leftward,
            // each one ending where the one found before it starts, as from the left.
            size_t end = length - size_t(offset);
            for (int64_t found = 0; found < occurrence; ++found) {
                // Reset for each occurrence, so running out of matches reports -1 and not the
                // position of the last one found.
                position = -1;
                // The index drops before it is used, so the first position tested is end -
                // needle.size() and the unsigned counter stops after 0. If the needle no longer
                // fits, the loop does not run. For "bc" in "abcabc" with an offset of 1, end is 5,
                // positions 3 and 2 fail and 1 matches.
                for (size_t at = end >= needle.size() ? end - needle.size() + 1 : 0; at-- > 0;) {
                    if (MatchesAt(haystack, needle, at, mode)) {
                        position = int64_t(at);
                        break;
                    }
                }
                if (position < 0) break;
                end = size_t(position);
            }
        }
    }
    ExecResult result = out.AssignInteger(position);
    SetErrorLevel(position < 0);
    return result;
}

// The output variable and the input text every one of these commands starts from; no
// output variable means a failure that has been reported.
struct StringArgs {
    // Null when there is no output variable; each command tests this before it uses the other
    // fields.
    ScriptVar* Out;
    const wchar_t* Text;
    size_t Length;
    // Signed, so that comparing it with negative script numbers and subtracting counts from it
    // work without unsigned wraparound.
    int64_t SignedLength() const { return int64_t(Length); }
};

StringArgs ReadStringArgs(ScriptLine* line) { return {ArgVariable(0), ArgText(1), ArgLength(line, 1)}; }

}  // namespace

ExecResult StringLeftCommand(ScriptLine* line) {
    const StringArgs a = ReadStringArgs(line);
    if (!a.Out) return ExecResult::Fail;
    const int64_t count = ArgToInteger(line, 2);
    // A count beyond the text takes all of it, and a negative one takes nothing.
    return AssignPart(*a.Out, a.Text, 0, count < 0 ? 0 : Clamp(count, 0, a.SignedLength()));
}

ExecResult StringRightCommand(ScriptLine* line) {
    const StringArgs a = ReadStringArgs(line);
    if (!a.Out) return ExecResult::Fail;
    // The clamp keeps the start from going below zero: for "abc" and a count of 5 it gives 3, so
    // the start is 0 and the whole text is returned.
    const int64_t count = Clamp(ArgToInteger(line, 2), 0, a.SignedLength());
    return AssignPart(*a.Out, a.Text, a.SignedLength() - count, count);
}

ExecResult StringTrimLeftCommand(ScriptLine* line) {
    const StringArgs a = ReadStringArgs(line);
    if (!a.Out) return ExecResult::Fail;
    // Trimming more than the text holds removes all of it, and a negative count removes nothing.
    const int64_t count = Clamp(ArgToInteger(line, 2), 0, a.SignedLength());
    return AssignPart(*a.Out, a.Text, count, a.SignedLength() - count);
}

ExecResult StringTrimRightCommand(ScriptLine* line) {
    const StringArgs a = ReadStringArgs(line);
    if (!a.Out) return ExecResult::Fail;
    // The clamp also keeps the remaining length between zero and the full length.
    const int64_t count = Clamp(ArgToInteger(line, 2), 0, a.SignedLength());
    return AssignPart(*a.Out, a.Text, 0, a.SignedLength() - count);
}

ExecResult StringMidCommand(ScriptLine* line) {
    const StringArgs a = ReadStringArgs(line);
    if (!a.Out) return ExecResult::Fail;
    return StringMid(line, *a.Out, a.Text, a.SignedLength());
}

ExecResult StringLowerCommand(ScriptLine* line) {
    const StringArgs a = ReadStringArgs(line);
    if (!a.Out) return ExecResult::Fail;
    return StringCase(line, *a.Out, a.Text, a.Length, CaseChange::Lower);
}

ExecResult StringUpperCommand(ScriptLine* line) {
    const StringArgs a = ReadStringArgs(line);
    if (!a.Out) return ExecResult::Fail;
    return StringCase(line, *a.Out, a.Text, a.Length, CaseChange::Upper);
}

ExecResult StringLenCommand(ScriptLine* line) {
    const StringArgs a = ReadStringArgs(line);
    if (!a.Out) return ExecResult::Fail;
    // A clipboard image is measured by its bytes, not up to its first zero.
    ScriptVar* input = ArgVariable(1);
    // Bytes are rounded up to whole characters, so 7 bytes count as 4.
    if (input && (input->Resolved()->Attributes & FlagClipImage))
        return a.Out->AssignInteger(int64_t((input->Resolved()->ByteLength + 1) / 2));
    return a.Out->AssignInteger(a.SignedLength());
}

ExecResult StringGetPosCommand(ScriptLine* line) {
    const StringArgs a = ReadStringArgs(line);
    if (!a.Out) return ExecResult::Fail;
    return StringGetPos(line, *a.Out, a.Text, a.Length);
}
