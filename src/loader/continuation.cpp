// Continuation sections: the lines between a "(" line and a ")" line, joined into the
// logical line being gathered.
#include <cwchar>

#include "base/messages.h"
#include "core/error_report.h"
#include "loader/reader.h"
#include "loader/reader_internal.h"

namespace reader {
namespace {

// Counts characters, not the terminator; SectionOptions::Join has one extra place so that a join
// string of the full 15 characters can still be terminated.
constexpr size_t MaxJoinLength = 15;

struct SectionOptions {
    wchar_t Join[MaxJoinLength + 1] = L"\n";
    // Kept in step with Join, because the copy in ReadContinuationSection goes by this length.
    // Zero is valid and runs the lines together.
    size_t JoinLength = 1;
    bool LTrim = false;
    bool RTrim = true;
    bool LiteralDeref = false;    // option "%"
    bool KeepDelimiters = false;  // option ","
    bool LiteralEscape = false;   // option "`"
    bool AllowComments = false;   // option "C"
};


// The option words follow the "(" and are separated by blanks. The option characters
// "%", "," and "`" are fixed words of the language; what they make literal is the current
// dereference character, delimiter and escape character.
void ParseSectionOptions(const wchar_t* s, size_t n, SectionOptions& options) {
    const wchar_t escape = Lexical().EscapeChar;
    // The script's #LTrim setting is only the starting value; an LTrim or LTrim0 word on this
    // section overrides it.
    options.LTrim = Lexical().ContinuationLTrim;
    // Index 0 is the "(" itself.
    size_t i = 1;
    for (;;) {
        i = SkipBlanks(s, n, i);
        if (i >= n) break;
        size_t start = i;
        while (i < n && !IsBlank(s[i])) ++i;
        const wchar_t* word = s + start;
        const size_t length = i - start;
        if (StartsWithNoCase(word, length, L"Join")) {
            size_t out = 0;
            // Starts after the four letters of "Join". A bare "Join" therefore leaves an empty
            // string, and characters beyond the 15th are dropped without an error.
            for (size_t k = 4; k < length && out < MaxJoinLength; ++k) {
                wchar_t c = word[k];
                // Blanks separate the option words, so a space has to be written as an escape:
                // with "`" as escape character, "Join`s" gives one space and JoinLength 1. An
                // escape character at the end of the word stands for itself.
                if (c == escape && k + 1 < length) c = EscapeSequenceChar(word[++k], true);
                options.Join[out++] = c;
            }
            options.Join[out] = L'\0';
            options.JoinLength = out;
        } else if (StartsWithNoCase(word, length, L"LTrim")) {
            options.LTrim = !(length > 5 && word[5] == L'0');
        } else if (StartsWithNoCase(word, length, L"RTrim")) {
            options.RTrim = !(length > 5 && word[5] == L'0');
        } else {
            // Taken character by character, so "%,C" sets three options in one word.
            for (size_t k = 0; k < length; ++k) {
                switch (word[k]) {
                    case L'%': options.LiteralDeref = true; break;
                    case L',': options.KeepDelimiters = true; break;
                    case L'`': options.LiteralEscape = true; break;
                    case L'C':
                    case L'c': options.AllowComments = true; break;
                    default: break;  // other characters of such a word mean nothing
                }
            }
        }
    }
}

// The caller appends without terminating until a line is complete, so the buffer is closed here.
// The section line being added is the detail of the report.
ExecResult SectionTooLong(wchar_t* gathered, size_t length, const wchar_t* line) {
    gathered[length] = L'\0';
    return ReportLoadError(Msg::ContinuationTooLong, line);
}

}  // namespace

// Appends to the text already in session.Current, from currentLength on. That length is written
// back at the closing line or at the end of the text, but not when the section is too long.
ExecResult ReadContinuationSection(ReaderSession& session, size_t optionsLength, size_t& currentLength) {
    SectionOptions options;
    // Must come before the first read: the "(" line lies in session.Next, which ReadScriptLine
    // overwrites.
    ParseSectionOptions(session.Next, optionsLength, options);
    const ReadMode mode = options.AllowComments ? ReadMode::SectionWithComments : ReadMode::Section;
    const LexicalSettings& lex = Lexical();
    const wchar_t escape = lex.EscapeChar;
    wchar_t* out = session.Current;
    size_t length = currentLength;
    bool first = true;
    for (;;) {
        // Counted before the read, so that skipped comment lines count too.
        ++session.PhysicalLine;
        ptrdiff_t read = ReadScriptLine(session.Stream, session.Next, mode);
        if (read == EndOfText) {
            out[length] = L'\0';
            currentLength = length;
            return ReportLoadError(Msg::MissingCloseParen, out);
        }
        // A skipped comment adds neither text nor a join string.
        if (read == SkippedSectionComment) continue;
        const wchar_t* line = session.Next;
        const size_t n = size_t(read);
        const size_t lead = SkipBlanks(line, n, 0);
        if (lead < n && line[lead] == L')') {
            // The closing line's text after ")" follows unchanged, with no join string.
            const size_t restStart = lead + 1;
            const size_t end = TrimTrailingBlanks(line, n);
            // For "  ) , x" the rest is " , x": the blank after ")" stays and trailing blanks go.
            // None of it is escaped, so its delimiters still separate.
            const size_t restLength = end > restStart ? end - restStart : 0;
            if (length + restLength > MaxLineLength) return SectionTooLong(out, length, line);
            std::wmemcpy(out + length, line + restStart, restLength);
            length += restLength;
            out[length] = L'\0';
            currentLength = length;
            return ExecResult::Ok;
        }
        size_t begin = 0, end = n;
        if (options.RTrim) end = TrimTrailingBlanks(line, end);
        if (options.LTrim) begin = SkipBlanks(line, end, 0);
        // The join string stands between lines only; the first line attaches directly to the text
        // before the section. Empty lines still add one.
        if (!first) {
            if (length + options.JoinLength > MaxLineLength) return SectionTooLong(out, length, line);
            std::wmemcpy(out + length, options.Join, options.JoinLength);
            length += options.JoinLength;
        }
        first = false;
        for (size_t i = begin; i < end; ++i) {
            const wchar_t c = line[i];
            const bool escaped = (options.LiteralEscape && c == escape) ||
                                 (options.LiteralDeref && c == lex.DerefChar) ||
                                 (!options.KeepDelimiters && c == lex.Delimiter);
            // Room is checked for the pair, so an escape character is never stored without the
            // character it protects.
            if (length + (escaped ? 2 : 1) > MaxLineLength) return SectionTooLong(out, length, line);
            if (escaped) out[length++] = escape;
            out[length++] = c;
        }
        out[length] = L'\0';
    }
}

}  // namespace reader
