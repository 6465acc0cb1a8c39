// The two argument scanners (%name% references in plain text; words, calls, member
// access and word operators in expressions) and the rule for legal names.
#include "loader/arg_refs.h"
#include "base/messages.h"

#include <cstring>
#include <cwchar>
#include <string_view>

#include "core/arena.h"
#include "core/error_report.h"
#include "loader/command_table.h"
#include "loader/reader.h"
#include "names/scopes.h"
#include "names/scopes_internal.h"
#include "values/number_text.h"

namespace {

using namespace scopes;

// Longest text a %name% reference covers, both dereference characters included.
constexpr size_t MaxPercentRefLength = MaxVarNameLength + 2;
// At most 300 characters of the offending name are quoted. With the fixed wording and the run-time
// suffix the message stays under 400 characters, well within the 1024 of the buffer.
constexpr size_t ShownNameLength = 300;
constexpr size_t NameMessageChars = 1024;

// The references of the argument being scanned; copied to the arena when the scan ends.
struct RefCollector {
    ArgRef Items[MaxArgRefs];
    int Count = 0;
};

// One collector is shared by both scanners, so a scan has to finish with StoreRefs before the next
// begins. When a scan fails before StoreRefs, the argument keeps the reference list it had.
RefCollector& Collector() {
    static RefCollector collector;
    return collector;
}

// Starts a scan from the references the argument has already.
void BeginCollecting(const LineArg& arg, RefCollector& refs) {
    refs.Count = 0;
    // Refs is read as a list only for a plain text argument; other kinds start from an empty
    // collection.
    if (arg.Kind != PlainTextArg || !arg.Refs) return;
    for (const ArgRef* ref = static_cast<const ArgRef*>(arg.Refs); ref->Position && refs.Count < MaxArgRefs; ++ref)
        refs.Items[refs.Count++] = *ref;
}

// Copies the collected references into one arena block and points the argument at it. The earlier
// list is not edited: its entries were already copied in by BeginCollecting, so the new list
// replaces it whole.
ExecResult StoreRefs(LineArg& arg, const RefCollector& refs) {
    if (refs.Count == 0) {
        arg.Refs = nullptr;
        return ExecResult::Ok;
    }
    // One entry more than collected, for the terminator: two references take three entries.
    const size_t bytes = size_t(refs.Count + 1) * sizeof(ArgRef);
    auto* list = static_cast<ArgRef*>(ScriptArena().Allocate(bytes));
    if (!list) return ReportLoadError(Msg::OutOfMemory, arg.Text);
    std::memcpy(static_cast<void*>(list), refs.Items, size_t(refs.Count) * sizeof(ArgRef));
    // The default entry has a null Position, which is what loops over a reference list stop at.
    list[refs.Count] = ArgRef();
    arg.Refs = list;
    return ExecResult::Ok;
}

// Null marks mean that nothing in the text was escaped, so each dereference character then counts.
bool IsUnmarkedDeref(const wchar_t* text, const uint8_t* marks, size_t i, wchar_t deref) {
    return text[i] == deref && !(marks && marks[i]);
}

bool HasUnmarkedDeref(const wchar_t* text, const uint8_t* marks, size_t from, size_t to, wchar_t deref) {
    for (size_t i = from; i < to; ++i)
        if (IsUnmarkedDeref(text, marks, i, deref)) return true;
    return false;
}

// The %name% rules over text[from, to).
ExecResult CollectPercentRefs(LineArg& arg, const uint8_t* marks, size_t from, size_t to, RefCollector& refs) {
    // In "a%b%c" the opening character is at 1 and the closing one at 3: the reference gets
    // Position text + 1 and RefLength 3, the name looked up is "b", and scanning resumes at 4.
    wchar_t* text = arg.Text;
    const wchar_t deref = Lexical().DerefChar;
    size_t i = from;
    for (;;) {
        while (i < to && !IsUnmarkedDeref(text, marks, i, deref)) ++i;
        if (i >= to) return ExecResult::Ok;
        if (refs.Count == MaxArgRefs) return ReportLoadError(Msg::TooManyRefs, text);
        size_t close = i + 1;
        while (close < to && text[close] != deref) ++close;
        if (close >= to)
            return ReportLoadError(Msg::MissingEndingPercent, text);
        // The search for the closing character ignores marks, so an escaped one inside a reference
        // is refused here instead of being taken as part of the name.
        if (marks && marks[close]) return ReportLoadError(Msg::InvalidEscapedPercent, text);
        if (close == i + 1) return ReportLoadError(Msg::EmptyVariableReference, text);
        const size_t covered = close - i + 1;
        // The limit is 253 + 2 = 255 characters, so the cast to uint16_t below cannot lose
        // anything.
        if (covered > MaxPercentRefLength) return ReportLoadError(Msg::VariableNameTooLong, text);
        ScriptVar* var = ResolveVariable(text + i + 1, close - i - 1);
        if (!var) return ExecResult::Fail;
        ArgRef& ref = refs.Items[refs.Count++];
        ref = ArgRef();
        ref.Position = text + i;
        ref.Target = var;
        ref.RefLength = uint16_t(covered);
        i = close + 1;
    }
}

// Characters that separate the words of an expression (the point is not one of them
// while scanning: it joins member names and decimals).
bool IsOperatorChar(wchar_t c) {
    switch (c) {
        case L' ': case L'\t': case L'<': case L'>': case L'=': case L'/': case L'|': case L'^': case L',':
        case L':': case L'*': case L'&': case L'~': case L'!': case L'(': case L')': case L'[': case L']':
        case L'+': case L'-': case L'?':
            return true;
        default:
            return false;
    }
}

// Tested on unquoted words only; quoted strings are skipped before this check, so these characters
// remain usable inside them.
bool IsIllegalInExpression(wchar_t c) {
    return c == L'\'' || c == L'\\' || c == L';' || c == L'`' || c == L'{' || c == L'}';
}

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool HasOperatorCharOrPoint(const wchar_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (IsOperatorChar(text[i]) || text[i] == L'.') return true;
    return false;
}

}  // namespace

namespace scopes {

ExecResult ReportIllegalName(const wchar_t* name, size_t length, bool atRunTime, NameKind kind) {
    static wchar_t message[NameMessageChars];
    constexpr size_t room = NameMessageChars - 1;
    size_t used = 0;
    auto append = [&](const wchar_t* s, size_t n) {
        // Clips the piece to the space left, so used never exceeds 1023 and the terminator has a
        // place.
        if (n > room - used) n = room - used;
        std::wmemcpy(message + used, s, n);
        used += n;
    };
    auto appendText = [&](const wchar_t* s) { append(s, std::wcslen(s)); };
    appendText(L"The following ");
    appendText(kind == NameKind::Function ? L"function" : L"variable");
    appendText(L" name contains an illegal character:\n\"");
    append(name ? name : L"", length < ShownNameLength ? length : ShownNameLength);
    appendText(L"\"");
    if (atRunTime) appendText(L"\n\nThe current thread will exit.");
    message[used] = L'\0';
    return ReportScopeError(message, nullptr, atRunTime);
}

}  // namespace scopes

bool IsValidName(const wchar_t* name, size_t length, bool atRunTime, NameKind kind) {
    // A null or empty name is refused without a report, whatever the kind.
    if (!name || length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        if (!IsNameChar(name[i])) {
            if (kind != NameKind::Silent) (void)ReportIllegalName(name, length, atRunTime, kind);
            return false;
        }
    }
    return true;
}

ExecResult ScanPercentRefs(LineArg& arg, const uint8_t* marks) {
    if (!arg.Text || arg.Length == 0) return ExecResult::Ok;
    RefCollector& refs = Collector();
    BeginCollecting(arg, refs);
    if (CollectPercentRefs(arg, marks, 0, arg.Length, refs) != ExecResult::Ok) return ExecResult::Fail;
    return StoreRefs(arg, refs);
}

ExecResult ScanExpression(LineArg& arg, const uint8_t* marks, CommandId command) {
    wchar_t* text = arg.Text;
    const size_t n = text ? arg.Length : 0;
    if (IsPureNumber(std::wstring_view(text ? text : L"", n))) {
        arg.HoldsExpression = 0;
        return ExecResult::Ok;
    }
    const wchar_t deref = Lexical().DerefChar;
    RefCollector& refs = Collector();
    BeginCollecting(arg, refs);

    size_t i = 0;
    while (i < n) {
        const wchar_t c = text[i];
        // Must come before the word rules, or the point would be taken as the start of a word.
        if (c == L'.' && i + 1 < n && text[i + 1] == L'=') {
            i += 2;
            continue;
        }
        if (IsOperatorChar(c)) {
            ++i;
            continue;
        }
        if (c == L'"') {
            size_t close = i + 1;
            for (;;) {
                if (close >= n) return ReportLoadError(Msg::MissingCloseQuote, text + i);
                if (text[close] == L'"') {
                    // A doubled quote stands for a quote inside the string and does not end it. In
                    // "a""b" the quotes at 2 and 3 are passed together and the one at 5 closes the
                    // string.
                    if (close + 1 < n && text[close + 1] == L'"') {
                        close += 2;
                        continue;
                    }
                    break;
                }
                ++close;
            }
            i = close + 1;
            continue;
        }

        size_t end = i;
        while (end < n && !IsOperatorChar(text[end])) ++end;
        // "x.=" is x followed by the append-assignment operator.
        if (end < n && text[end] == L'=' && end - 1 > i && text[end - 1] == L'.') --end;
        const size_t length = end - i;
        const wchar_t* word = text + i;

        if (length == 1 && c == L'.' && end < n && (text[end] == L' ' || text[end] == L'\t' || text[end] == L'=')) {
            i = end;  // the concatenation operator
            continue;
        }
        if (length == 3 && EqualsWordNoCase(word, 3, L"and")) {
            // Each replacement is exactly as long as its word, because references already
            // collected point into this text and later offsets must not shift.
            text[i] = L'&';
            text[i + 1] = L'&';
            text[i + 2] = L' ';
            i = end;
            continue;
        }
        if (length == 2 && EqualsWordNoCase(word, 2, L"or")) {
            text[i] = L'|';
            text[i + 1] = L'|';
            i = end;
            continue;
        }
        // Skipped here so that the word is not resolved as a variable; the text stays unchanged.
        if (length == 3 && EqualsWordNoCase(word, 3, L"not")) {
            i = end;  // the compiler's
            continue;
        }
        for (size_t k = i; k < end; ++k)
            if (IsIllegalInExpression(text[k]))
                return ReportLoadError(Msg::IllegalInExpression, word);
        if (IsPureNumber(std::wstring_view(word, length))) {
            i = end;
            continue;
        }
        // 1.5e+3: the sign of the exponent ended the word.
        if (end < n && (text[end] == L'+' || text[end] == L'-') && (text[end - 1] == L'e' || text[end - 1] == L'E')) {
            // For "1.5e+3" the word is "1.5e" with end at 4; the digits run to 6 and the whole six
            // characters are tested as a number. "rate+5" also gets here, fails that test and goes
            // on as a name.
            size_t digits = end + 1;
            while (digits < n && IsAsciiDigit(text[digits])) ++digits;
            if (digits > end + 1 && IsPureNumber(std::wstring_view(word, digits - i))) {
                i = digits;
                continue;
            }
        }
        // Such a word follows an operator character, as ".y" does in "f(x).y". It names no
        // variable, so no reference is recorded.
        if (c == L'.') {  // a member name
            if (HasUnmarkedDeref(text, marks, i, end, deref)) return ReportLoadError(Msg::UnsupportedDot, text);
            i = end;
            continue;
        }
        size_t nameEnd = i;
        while (nameEnd < end && text[nameEnd] != L'.') ++nameEnd;
        // Only the part before the first point is a variable: "obj.count" records a reference to
        // "obj" and passes over the rest.
        const bool member = nameEnd < end;
        if (member && HasUnmarkedDeref(text, marks, nameEnd, end, deref))
            return ReportLoadError(Msg::UnsupportedDot, text);
        if (HasUnmarkedDeref(text, marks, i, nameEnd, deref)) {
            // A name built at run time; followed by "(" it is a dynamic call, which the
            // compiler makes of it.
            if (CollectPercentRefs(arg, marks, i, nameEnd, refs) != ExecResult::Ok) return ExecResult::Fail;
            i = end;
            continue;
        }
        const size_t nameLength = nameEnd - i;
        if (nameLength == 0) {
            i = end;
            continue;
        }
        if (refs.Count == MaxArgRefs) return ReportLoadError(Msg::TooManyRefs, text);
        // The parenthesis must follow the name directly; in "f (x)" the word is resolved as a
        // variable. A word with a member part is not a function call either, so "obj.run(x)"
        // refers to the variable "obj".
        const bool call = !member && end < n && text[end] == L'(';
        ArgRef ref;
        ref.Position = text + i;
        ref.CallsFunction = call ? 1 : 0;
        ref.RefLength = uint16_t(nameLength > 0xFFFF ? 0xFFFF : nameLength);
        // A call keeps a null Target for now. PrepareExpressions later looks the function up by
        // Position and RefLength, when later definitions are known too.
        if (!call) {
            ref.Target = ResolveVariable(word, nameLength);
            if (!ref.Target) return ExecResult::Fail;
        }
        refs.Items[refs.Count++] = ref;
        i = end;
    }

    if (refs.Count == 0) {
        arg.Refs = nullptr;  // a constant expression
        return ExecResult::Ok;
    }
    const ArgRef& first = refs.Items[0];
    if (command != CmdWhile) {
        // "count" passes, since its one reference covers all 5 characters; "count+1" does not,
        // with 5 of 7. The name check keeps out "%x%", whose reference also spans the whole text.
        if (refs.Count == 1 && !first.CallsFunction && first.Position == text && first.RefLength == n &&
            IsValidName(text, n, false, NameKind::Silent)) {
            arg.HoldsExpression = 0;  // just a variable: its contents are the value
        } else if (!first.CallsFunction && *first.Position == deref && !HasOperatorCharOrPoint(text, n)) {
            // "%x%" or "%a%b" ends up here, while "%a%(x)" has an operator character and stays an
            // expression. With HoldsExpression cleared, PrepareExpressions skips the argument, and
            // ArgRefs still returns its list.
            arg.Kind = ReadVarArg;  // a variable whose name is built at run time
            arg.HoldsExpression = 0;
        }
    }
    return StoreRefs(arg, refs);
}
