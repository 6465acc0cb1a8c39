// The reader's main loop: gathering logical lines (block comments, continuation lines,
// continuation sections) and the function-header look-ahead.
#include "loader/reader.h"
#include "base/messages.h"

#include <cwchar>
#include <new>
#include <string>

#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/include_paths.h"
#include "loader/include_source.h"
#include "loader/reader_internal.h"
#include "loader/reader_targets.h"

namespace reader {

// Both strings are walked together until the terminator of `word`, so `word` must be terminated
// while `s` is bounded by `n` alone. An `s` shorter than `word` fails; an empty `word` matches
// anything.
bool StartsWithNoCase(const wchar_t* s, size_t n, const wchar_t* word) {
    size_t i = 0;
    for (; word[i]; ++i)
        if (i >= n || AsciiLower(s[i]) != AsciiLower(word[i])) return false;
    return true;
}

bool EqualsNoCase(const wchar_t* s, size_t n, const wchar_t* word) {
    return std::wcslen(word) == n && StartsWithNoCase(s, n, word);
}

size_t FindDoubleColon(const wchar_t* s, size_t n, size_t from) {
    for (size_t i = from; i + 1 < n; ++i)
        if (s[i] == L':' && s[i + 1] == L':') return i;
    return n;
}

size_t SkipBlanks(const wchar_t* s, size_t n, size_t from) {
    while (from < n && IsBlank(s[from])) ++from;
    return from;
}

size_t TrimTrailingBlanks(const wchar_t* s, size_t n) {
    while (n && IsBlank(s[n - 1])) --n;
    return n;
}

// Works on the first and last characters only; what stands between the parentheses is not checked.
// "Add(x, y) {" gives i = 3 at the "(", then the brace and the blank before it are dropped,
// leaving headerLength 9 and endsInBrace true.
bool HasFunctionHeaderForm(const wchar_t* s, size_t n, size_t* headerLength, bool* endsInBrace) {
    static const wchar_t NameEnders[] = L" \t\"`<>=/|^,:*&~!()[]+-?.'\\;{}";
    size_t i = 0;
    while (i < n && !std::wcschr(NameEnders, s[i])) ++i;
    if (i == 0 || i >= n || s[i] != L'(') return false;
    // "if(...)" and "while(...)" have the same shape as a header but are statements, so they must
    // not be held back as possible definitions.
    if (EqualsNoCase(s, i, L"IF") || EqualsNoCase(s, i, L"WHILE")) return false;
    if (i + 1 < n && s[i + 1] == L':') return false;  // "x(::" is a hotkey
    size_t end = n;
    bool brace = false;
    if (s[end - 1] == L'{') {
        brace = true;
        end = TrimTrailingBlanks(s, end - 1);
    }
    if (end == 0 || s[end - 1] != L')') return false;
    *headerLength = end;
    *endsInBrace = brace;
    return true;
}

// "^!s" gives 2: the loop stops when one character is left, so a lone "+" gives 0 and stays the
// key itself. "+ Up" also gives 0, because the four remaining characters are a symbol followed by
// " Up".
size_t ModifierSymbolsLength(const wchar_t* s, size_t n) {
    size_t i = 0;
    while (n - i >= 2) {
        if (n - i == 4 && s[i + 1] == L' ' && EqualsNoCase(s + i + 2, 2, L"Up")) break;
        if (!std::wcschr(L"<>!^+#$*~", s[i])) break;
        ++i;
    }
    return i;
}

namespace {

constexpr size_t LineBufferSize = MaxLineLength + 1;

bool StartsBlockComment(const wchar_t* s, size_t n) { return n >= 2 && s[0] == L'/' && s[1] == L'*'; }

bool IsHotstringOptionChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'?' || c == L'*' || c == L'-' || c == L' ' || c == L'\t';
}

// "(" opens a section unless it looks like "(::" or a label "(...:".
bool OpensContinuationSection(const wchar_t* s, size_t n) {
    return s[0] == L'(' && !(n >= 2 && s[1] == L':') && s[n - 1] != L':';
}

}  // namespace

ReaderSession::ReaderSession(ReaderTargets& targets, const wchar_t* text, size_t length,
                             IncludeState* includes, uint16_t fileIndex)
    : Targets(targets), Includes(includes), FileIndex(fileIndex) {
    Stream.Text = text;
    Stream.Length = length;
    Stream.Position = 0;
    // One block is cut into the five character buffers assigned below. Allocation does not throw;
    // on failure `Current` stays null, which Run tests before it touches any buffer.
    storage_.reset(new (std::nothrow) wchar_t[LineBufferSize * 5]);
    marks_.reset(new (std::nothrow) uint8_t[LineBufferSize]);
    if (!storage_ || !marks_) return;
    Current = storage_.get();
    Next = Current + LineBufferSize;
    Header = Next + LineBufferSize;
    Scratch = Header + LineBufferSize;
    LabelName = Scratch + LineBufferSize;
    LiteralMarks = marks_.get();
    Current[0] = Next[0] = Header[0] = L'\0';
}

// Expects a non-empty line, since the first and last characters are read unchecked. An operator or
// and/or at the start suggests a continuation; the later tests then rule out labels, hotkeys and
// hotstrings, which can begin with the same characters.
bool ReaderSession::ContinuesLogicalLine(const wchar_t* s, size_t n) const {
    const wchar_t c = s[0];
    if (std::wcschr(L"<>=/|^,:.+-*&!?~", c)) {
        // A doubled ":", "+" or "-" begins a line of its own, as in "++i" or the hotkey "::".
        if (n >= 2 && s[1] == c && (c == L':' || c == L'+' || c == L'-')) return false;
    } else {
        size_t word = StartsWithNoCase(s, n, L"and") ? 3 : StartsWithNoCase(s, n, L"or") ? 2 : 0;
        if (!word || word >= n || !IsBlank(s[word])) return false;
        size_t after = SkipBlanks(s, n, word);
        // "and := 1" assigns to a variable named "and".
        if (after < n && std::wcschr(L"<>=/|^,:", s[after])) return false;
    }
    if (s[n - 1] == L':' && c != L',') return false;  // a label
    size_t colons = FindDoubleColon(s, n);
    if (colons == n) return true;
    if (c == L':') {
        // ":*:btw::by the way" passes the option "*" and meets the second colon at i = 2, so it is
        // a hotstring and stands alone. In ":= "a::b"" the scan stops at "=", so that line
        // continues the previous one.
        size_t i = 1;
        while (i < n && s[i] != L':' && IsHotstringOptionChar(s[i])) ++i;
        return !(i < n && s[i] == L':');  // hotstring
    }
    if (c == L',') {
        size_t i = SkipBlanks(s, n, 1);
        if (i + 1 < n && s[i] == L':' && s[i + 1] == L':') return false;  // the comma hotkey
        if (n >= 4 && s[1] == L' ' && s[2] == L'&' && s[3] == L' ') return false;  // ", & x::"
        return true;
    }
    // The "::" of a hotkey, unless it sits inside a quoted string.
    bool quoteBefore = std::wmemchr(s, L'"', colons) != nullptr;
    // `. "a::b"` has a quote on each side of the "::" and continues; `<^a::Send "x"` has none
    // before it and is taken as a hotkey.
    bool quoteAfter = std::wmemchr(s + colons + 2, L'"', n - colons - 2) != nullptr;
    return quoteBefore && quoteAfter;
}

// Extends `Current` in place and updates `currentLength` until a line arrives that does not belong
// to it. That line stays in `Next` with its length in `nextLength`, ready for Run to swap in; at
// the end of the text `nextLength` is EndOfText.
ExecResult ReaderSession::GatherLogicalLine(size_t& currentLength, ptrdiff_t& nextLength) {
    SectionGathered = false;
    for (;;) {
        ++PhysicalLine;
        ptrdiff_t read = ReadScriptLine(Stream, Next, ReadMode::Normal);
        if (read == EndOfText) {
            nextLength = EndOfText;
            return ExecResult::Ok;
        }
        size_t n = size_t(read);
        if (InBlockComment) {
            if (n < 2 || Next[0] != L'*' || Next[1] != L'/') continue;
            InBlockComment = false;
            size_t rest = SkipBlanks(Next, n, 2);
            n -= rest;
            std::wmemmove(Next, Next + rest, n + 1);
            const LexicalSettings& lex = Lexical();
            if (n >= lex.CommentFlagLength && std::wmemcmp(Next, lex.CommentFlag, lex.CommentFlagLength) == 0)
                n = 0;
            // What follows the closer is read as if it were a line of its own.
        }
        if (StartsBlockComment(Next, n)) {
            InBlockComment = true;  // even when the same line ends with "*/"
            continue;
        }
        if (n == 0) continue;  // empty and comment lines neither end nor break a continuation
        if (OpensContinuationSection(Next, n)) {
            if (ReadContinuationSection(*this, n, currentLength) != ExecResult::Ok) return ExecResult::Fail;
            SectionGathered = true;
            continue;
        }
        // An empty current line (only at the top of the text) has nothing to continue.
        if (currentLength && ContinuesLogicalLine(Next, n)) {
            // The limit leaves room for the joining blank: at most 16383 characters pass, the
            // blank makes 16384, and the terminator fills the last of the 16385 places.
            if (currentLength + n >= MaxLineLength)
                return ReportLoadError(Msg::ContinuationTooLong, Next);
            // "x := 1" and "+ 2" join as "x := 1 + 2", while a comma attaches directly, so
            // "MsgBox" and ", text" become "MsgBox, text".
            if (Next[0] != L',') Current[currentLength++] = L' ';
            std::wmemcpy(Current + currentLength, Next, n + 1);
            currentLength += n;
            continue;
        }
        nextLength = ptrdiff_t(n);
        return ExecResult::Ok;
    }
}

// Decides what the held header was, now that the following logical line is known. A brace on
// either line makes it a definition; otherwise it is parsed as an ordinary line, such as a call.
// Run calls this before routing the current line, which keeps the source order.
ExecResult ReaderSession::ResolvePendingHeader(bool lineStartsWithBrace) {
    ScriptContext& script = Script();
    const uint32_t lineNumber = script.ReadingLineNumber;
    script.ReadingLineNumber = HeaderLineNumber;  // the header's lines carry its own number
    HeaderPending = false;
    ExecResult result;
    if (lineStartsWithBrace || HeaderEndsInBrace) {
        if (Targets.InFunctionDefinition()) {
            result = ReportLoadError(Msg::NestedFunction, Header);
        } else {
            result = Targets.StartFunctionDefinition(Header, HeaderLength);
            // The brace was cut off the stored header, so it is added here as a line of its own. A
            // brace that starts the next line is left for Run to route with that line.
            if (result == ExecResult::Ok && HeaderEndsInBrace) result = Targets.AppendLine(ReaderLine::OpenBrace, nullptr, 0);
        }
    } else {
        result = Targets.ParseLogicalLine(Header, HeaderLength, true);
    }
    script.ReadingLineNumber = lineNumber;
    script.PendingErrorLine = nullptr;  // errors of the current line are not the header's
    return result;
}

ExecResult ReaderSession::Run() {
    if (!Current) return ReportLoadError(Msg::OutOfMemory);
    ScriptContext& script = Script();
    // This is a reference to the shared settings, so a delimiter or comment flag changed by a
    // directive is seen at once.
    const LexicalSettings& lex = Lexical();
    script.ReadingFileIndex = FileIndex;
    script.ReadingLineNumber = 0;
    script.PendingErrorLine = nullptr;
    PhysicalLine = -1;
    InBlockComment = false;
    HeaderPending = false;

    ptrdiff_t currentRead = ReadScriptLine(Stream, Current, ReadMode::Normal);
    if (currentRead > 0 && StartsBlockComment(Current, size_t(currentRead))) {
        InBlockComment = true;
        Current[0] = L'\0';
        currentRead = 0;
    }
    while (currentRead != EndOfText) {
        size_t length = size_t(currentRead);
        // Numbers count from 0: PhysicalLine is -1 for the first line, giving 0, and gathering
        // raises it once before each read. It must be taken before GatherLogicalLine, which moves
        // the counter past this line.
        script.ReadingLineNumber = uint32_t(PhysicalLine + 1);
        script.PendingErrorLine = nullptr;

        // The comment flag decides how the look-ahead reads the next lines, so it must
        // take effect before them.
        bool directiveDone = false;
        if (StartsWithNoCase(Current, length, L"#CommentFlag") &&
            (length == 12 || IsBlank(Current[12]) || Current[12] == lex.Delimiter)) {
            DirectiveResult done = Targets.ProcessDirective(Current, length);
            if (done == DirectiveResult::Fail) return ExecResult::Fail;
            directiveDone = done == DirectiveResult::DirectiveHandled;
            script.ReadingFileIndex = FileIndex;
            script.ReadingLineNumber = uint32_t(PhysicalLine + 1);
        }

        ptrdiff_t nextRead = EndOfText;
        if (GatherLogicalLine(length, nextRead) != ExecResult::Ok) return ExecResult::Fail;
        Current[length] = L'\0';

        if (length) {
            // Must come before the header test below, which overwrites `Header` when two
            // header-like lines follow each other. Blank and comment lines never get this far, so
            // they may stand between a header and its "{".
            if (HeaderPending && ResolvePendingHeader(Current[0] == L'{') != ExecResult::Ok) return ExecResult::Fail;
            size_t headerLength = 0;
            bool brace = false;
            if (directiveDone) {
                // routed already
            } else if (HasFunctionHeaderForm(Current, length, &headerLength, &brace)) {
                // The header is copied because `Current` is reused for look-ahead after the swap,
                // while the header has to last until the next logical line is complete.
                std::wmemcpy(Header, Current, headerLength);
                Header[headerLength] = L'\0';
                HeaderLength = headerLength;
                HeaderEndsInBrace = brace;
                HeaderLineNumber = script.ReadingLineNumber;
                HeaderPending = true;
            } else if (RouteLogicalLine(*this, Current, length, SectionGathered) != ExecResult::Ok) {
                return ExecResult::Fail;
            }
        }
        // The look-ahead line becomes the current one without copying, and the routed line's
        // buffer is free for the next read.
        wchar_t* done = Current;
        Current = Next;
        Next = done;
        currentRead = nextRead;
    }
    if (HeaderPending) {
        // No line follows to resolve the header, so it is parsed here under its own line number,
        // which is then put back.
        const uint32_t lineNumber = script.ReadingLineNumber;
        script.ReadingLineNumber = HeaderLineNumber;
        HeaderPending = false;
        if (Targets.ParseLogicalLine(Header, HeaderLength, true) != ExecResult::Ok) return ExecResult::Fail;
        script.ReadingLineNumber = lineNumber;
    }
    ++script.ReadingLineNumber;
    return ExecResult::Ok;
}

ExecResult ReadText(const uint8_t* bytes, size_t size, ReaderTargets& targets, IncludeState* includes,
                    uint16_t fileIndex) {
    std::wstring text;
    try {
        DecodeScriptBytes(bytes, size, text);
    } catch (const std::bad_alloc&) {
        return ReportLoadError(Msg::OutOfMemory);
    }
    // The session keeps only a pointer into `text`, so the string must outlive it and stay
    // unchanged while Run works.
    ReaderSession session(targets, text.c_str(), text.size(), includes, fileIndex);
    return session.Run();
}

}  // namespace reader

ExecResult ReadScriptText(const uint8_t* bytes, size_t size, ReaderTargets& targets, IncludeSource* includes) {
    // One state serves the script and all the texts it includes, so it lives here for the whole
    // read. Without a source a null pointer is passed on instead.
    reader::IncludeState state;
    if (includes) {
        state.Source = includes;
        const std::string_view self = includes->ScriptPath();
        if (!self.empty()) {
            state.Folder = ParentOfPath(self);
            state.Taken.insert(IncludePathKey(self));  // the script is read already
        }
    }
    return reader::ReadText(bytes, size, targets, includes ? &state : nullptr, 0);
}
