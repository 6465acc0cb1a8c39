/*
 * Computes the value of one Transform sub-command from its argument texts. Transform empties the
 * result, finds the word in SubCommandWords and switches on the number found; input outside a
 * function's domain returns Ok with the result still empty. Numbers are parsed from the texts at
 * the point of use, and for Mod, Pow and Round the way they were written helps decide between an
 * integer and a float result. Deref gets its variable texts through the callback in DerefSyntax.
 * Nothing is kept between calls.
 */
#include "commands/transform.h"

#include "loader/reader.h"

#include <windows.h>

#include <cmath>
#include <cwchar>
#include <utility>

#include "values/number_text.h"

namespace {

struct SubCommandWord {
    const wchar_t* Word;
    TransformCommand Command;
};

// The first match wins and case is ignored, so a new word must differ from the others by more than
// case.
constexpr SubCommandWord SubCommandWords[] = {
    {L"Asc", TransformAsc},
    {L"Chr", TransformChr},
    {L"Deref", TransformDeref},
    {L"ToCodePage", TransformToCodePage},
    {L"FromCodePage", TransformFromCodePage},
    {L"HTML", TransformHtml},
    {L"Mod", TransformMod},
    {L"Pow", TransformPow},
    {L"Exp", TransformExp},
    {L"Sqrt", TransformSqrt},
    {L"Log", TransformLog},
    {L"Ln", TransformLn},
    {L"Round", TransformRound},
    {L"Ceil", TransformCeil},
    {L"Floor", TransformFloor},
    {L"Abs", TransformAbs},
    {L"Sin", TransformSin},
    {L"Cos", TransformCos},
    {L"Tan", TransformTan},
    {L"ASin", TransformASin},
    {L"ACos", TransformACos},
    {L"ATan", TransformATan},
    {L"BitAnd", TransformBitAnd},
    {L"BitOr", TransformBitOr},
    {L"BitXOr", TransformBitXOr},
    {L"BitNot", TransformBitNot},
    {L"BitShiftLeft", TransformBitShiftLeft},
    {L"BitShiftRight", TransformBitShiftRight},
};

// The HTML 4 names of the characters 160 to 255.
constexpr const wchar_t* Latin1EntityNames[96] = {
    L"nbsp",   L"iexcl",  L"cent",   L"pound",  L"curren", L"yen",    L"brvbar", L"sect",
    L"uml",    L"copy",   L"ordf",   L"laquo",  L"not",    L"shy",    L"reg",    L"macr",
    L"deg",    L"plusmn", L"sup2",   L"sup3",   L"acute",  L"micro",  L"para",   L"middot",
    L"cedil",  L"sup1",   L"ordm",   L"raquo",  L"frac14", L"frac12", L"frac34", L"iquest",
    L"Agrave", L"Aacute", L"Acirc",  L"Atilde", L"Auml",   L"Aring",  L"AElig",  L"Ccedil",
    L"Egrave", L"Eacute", L"Ecirc",  L"Euml",   L"Igrave", L"Iacute", L"Icirc",  L"Iuml",
    L"ETH",    L"Ntilde", L"Ograve", L"Oacute", L"Ocirc",  L"Otilde", L"Ouml",   L"times",
    L"Oslash", L"Ugrave", L"Uacute", L"Ucirc",  L"Uuml",   L"Yacute", L"THORN",  L"szlig",
    L"agrave", L"aacute", L"acirc",  L"atilde", L"auml",   L"aring",  L"aelig",  L"ccedil",
    L"egrave", L"eacute", L"ecirc",  L"euml",   L"igrave", L"iacute", L"icirc",  L"iuml",
    L"eth",    L"ntilde", L"ograve", L"oacute", L"ocirc",  L"otilde", L"ouml",   L"divide",
    L"oslash", L"ugrave", L"uacute", L"ucirc",  L"uuml",   L"yacute", L"thorn",  L"yuml",
};

// The characters of the Windows-1252 extension range that have entity names.
struct NamedCharacter {
    wchar_t Code;
    const wchar_t* Name;
};
constexpr NamedCharacter ExtendedEntityNames[] = {
    {338, L"OElig"},   {339, L"oelig"},   {352, L"Scaron"},  {353, L"scaron"},  {376, L"Yuml"},
    {402, L"fnof"},    {710, L"circ"},    {732, L"tilde"},   {8211, L"ndash"},  {8212, L"mdash"},
    {8216, L"lsquo"},  {8217, L"rsquo"},  {8218, L"sbquo"},  {8220, L"ldquo"},  {8221, L"rdquo"},
    {8222, L"bdquo"},  {8224, L"dagger"}, {8225, L"Dagger"}, {8226, L"bull"},   {8230, L"hellip"},
    {8240, L"permil"}, {8249, L"lsaquo"}, {8250, L"rsaquo"}, {8364, L"euro"},   {8482, L"trade"},
};

// Latin-1 names are found by position: 233 - 160 is 73, which is "eacute". Other characters are
// searched for one by one. Null means that there is no name, and HtmlEscape then falls back to the
// number or the character itself.
const wchar_t* EntityName(wchar_t c) {
    if (c >= 160 && c <= 255) return Latin1EntityNames[c - 160];
    for (const NamedCharacter& named : ExtendedEntityNames)
        if (named.Code == c) return named.Name;
    return nullptr;
}

// Only the letters a to z are folded. The view a need not end in a zero while b does, so the loop
// stops at whichever ends first, and the texts match only if both are used up: "Mod" against
// "Mode" fails at the last line.
bool EqualsIgnoringCase(std::wstring_view a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        wchar_t ca = a[i], cb = b[i];
        if (ca >= L'a' && ca <= L'z') ca -= L'a' - L'A';
        if (cb >= L'a' && cb <= L'z') cb -= L'a' - L'A';
        if (ca != cb) return false;
    }
    return i == a.size() && !b[i];
}

bool WrittenAsFloat(std::wstring_view text) {
    return ClassifyNumber(text, ScriptNumber) == NumberFloat;
}

// A 32-bit argument (character codes, code pages, places, shift counts): saturates the
// way the C runtime's text-to-int conversion does.
int32_t SmallInteger(std::wstring_view text) {
    const int64_t value = TextToInteger(text);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

// Double to integer without the undefined behaviour of out-of-range conversions.
int64_t SaturateToInt64(double value) {
    if (std::isnan(value)) return 0;
    // As a double this literal rounds up to 2 to the 63rd, the first value too large for int64_t,
    // so the comparison must include equality. The next double below it still converts.
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(value);
}

void SetEmpty(TransformValue& out) { out = TransformValue{}; }
// Like the other setters, this changes Kind and its own field only. Old contents of the other
// fields stay unless SetEmpty ran first, as it does at the start of Transform.
void SetInteger(TransformValue& out, int64_t value) {
    out.Kind = TransformValue::ValueKind::Integer;
    out.Integer = value;
}
void SetFloat(TransformValue& out, double value) {
    out.Kind = TransformValue::ValueKind::Float;
    out.Float = value;
}
void SetText(TransformValue& out, std::wstring text) {
    out.Kind = TransformValue::ValueKind::Text;
    out.Text = std::move(text);
}

// Shift counts as the 32-bit runtime's 64-bit shift helpers take them: the low byte of the
// count, with 64 or more shifting every bit out.
int64_t ShiftLeft(int64_t value, int32_t count) {
    // A count of -1 becomes 255 and clears the value, while 256 becomes 0 and leaves it unchanged.
    // C++ does not define a shift by 64 or more, so that case is answered without shifting.
    const unsigned n = unsigned(count) & 0xFF;
    return n >= 64 ? 0 : int64_t(uint64_t(value) << n);
}
int64_t ShiftRightArithmetic(int64_t value, int32_t count) {
    const unsigned n = unsigned(count) & 0xFF;
    if (n >= 64) return value < 0 ? -1 : 0;
    // Complementing before and after a logical shift fills with sign bits without relying on how
    // signed shifts behave: -8 by 1 goes through 7 and 3 to -4.
    return value >= 0 ? int64_t(uint64_t(value) >> n) : ~int64_t(~uint64_t(value) >> n);
}

void ToCodePage(std::wstring_view text, int32_t codePage, TransformValue& out) {
    SetEmpty(out);
    // Set before the early returns, so empty text or a failed conversion yields a Bytes value of
    // length zero rather than Empty.
    out.Kind = TransformValue::ValueKind::Bytes;
    if (text.empty()) return;
    const int chars = int(text.size());
    // With no output buffer the call returns the size needed, and the second call fills exactly
    // that. Since the length is passed explicitly, no terminating zero is counted or written.
    const int bytes = WideCharToMultiByte(UINT(codePage), 0, text.data(), chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return;
    out.Bytes.resize(size_t(bytes));
    const int written =
        WideCharToMultiByte(UINT(codePage), 0, text.data(), chars, out.Bytes.data(), bytes, nullptr, nullptr);
    out.Bytes.resize(written > 0 ? size_t(written) : 0);
}

void FromCodePage(std::wstring_view text, int32_t codePage, TransformValue& out) {
    SetEmpty(out);
    // The argument holds bytes (what ToCodePage left in a variable): they end at the
    // first zero byte within the argument's storage.
    const char* bytes = reinterpret_cast<const char*>(text.data());
    // The limit is in bytes, not characters. It keeps the scan inside the view, which need not
    // contain a zero byte at all.
    const size_t limit = text.size() * sizeof(wchar_t);
    size_t count = 0;
    while (count < limit && bytes[count]) ++count;
    if (!count) return;
    const int chars = MultiByteToWideChar(UINT(codePage), 0, bytes, int(count), nullptr, 0);
    // Unlike ToCodePage, a failed conversion here leaves the result Empty.
    if (chars <= 0) return;
    std::wstring result(size_t(chars), L'\0');
    const int written = MultiByteToWideChar(UINT(codePage), 0, bytes, int(count), result.data(), chars);
    result.resize(written > 0 ? size_t(written) : 0);
    SetText(out, std::move(result));
}

}  // namespace

TransformCommand TransformCommandOf(std::wstring_view word) {
    for (const SubCommandWord& entry : SubCommandWords)
        if (EqualsIgnoringCase(word, entry.Word)) return entry.Command;
    return TransformUnknown;
}

// Makes one pass over the text. If N holds "x", then "a%N%b" copies "a", finds the closing sign at
// index 3, lets the callback append "x", and resumes at index 4 with "b". On Fail, out may already
// hold the part before the reference, so callers should discard it.
ExecResult DerefText(std::wstring_view text, const DerefSyntax& syntax, std::wstring& out) {
    out.clear();
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const wchar_t c = text[i];
        // Tested before the dereference character, so an escaped one does not start a reference.
        // The bound keeps text[i + 1] inside the view.
        if (c == syntax.EscapeChar && i + 1 < n) {
            out += EscapeSequenceChar(text[i + 1]);
            i += 2;
        } else if (c == syntax.DerefChar) {
            // This is a plain search, so an escape character inside a name has no special meaning
            // and reaches the callback as written.
            const size_t end = text.find(syntax.DerefChar, i + 1);
            if (end == std::wstring_view::npos) {
                out.append(text.substr(i));
                break;
            }
            const std::wstring_view name = text.substr(i + 1, end - i - 1);
            if (!name.empty() && syntax.VariableText && syntax.VariableText(name, out, syntax.Context) == ExecResult::Fail)
                return ExecResult::Fail;
            i = end + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return ExecResult::Ok;
}

std::wstring HtmlEscape(std::wstring_view text, int flags) {
    // Measured first so that the text is sized once: the texts can be long.
    auto piece = [flags](wchar_t c, wchar_t* numeric, const wchar_t*& name) -> size_t {
        // The return value is the output length, and name points to the replacement, or is null
        // when c is copied as it is. Both passes below go through this lambda, so the measured
        // total matches what is appended.
        name = nullptr;
        switch (c) {
            case L'\n': name = L"<br>\n"; break;
            case L'"': name = L"&quot;"; break;
            case L'&': name = L"&amp;"; break;
            case L'<': name = L"&lt;"; break;
            case L'>': name = L"&gt;"; break;
        }
        if (name) return std::wcslen(name);
        if (c < 128) return 1;
        // Names are tried before numbers, so with flags 3 the numeric form is used only for
        // characters that have no name.
        if (flags & 1) {
            if (const wchar_t* entity = EntityName(c)) {
                numeric[0] = L'&';
                const size_t len = std::wcslen(entity);
                std::wmemcpy(numeric + 1, entity, len);
                numeric[len + 1] = L';';
                numeric[len + 2] = L'\0';
                name = numeric;
                return len + 2;
            }
        }
        if (flags & 2) {
            wchar_t digits[8];
            size_t count = 0;
            // The digits come out lowest first, so 8364 is stored as 4, 6, 3, 8 and then copied
            // backwards to give "&#8364;". A 16-bit character needs at most five digits.
            for (unsigned v = c; v; v /= 10) digits[count++] = wchar_t(L'0' + v % 10);
            size_t k = 0;
            numeric[k++] = L'&';
            numeric[k++] = L'#';
            while (count) numeric[k++] = digits[--count];
            numeric[k++] = L';';
            numeric[k] = L'\0';
            name = numeric;
            return k;
        }
        return 1;
    };
    // The longest names in the tables have six letters, which takes 9 characters with the
    // ampersand, semicolon and terminator; "&#65535;" takes 9 as well. A longer name added to a
    // table must still fit here.
    wchar_t scratch[16];
    const wchar_t* name;
    size_t total = 0;
    for (wchar_t c : text) total += piece(c, scratch, name);
    std::wstring out;
    out.reserve(total);
    for (wchar_t c : text) {
        piece(c, scratch, name);
        if (name)
            out += name;
        else
            out += c;
    }
    return out;
}

ExecResult Transform(std::wstring_view subCommand, std::wstring_view value1, std::wstring_view value2,
                     const DerefSyntax& syntax, TransformValue& out) {
    SetEmpty(out);
    const TransformCommand command = TransformCommandOf(subCommand);
    switch (command) {
        case TransformUnknown:
            return ExecResult::Ok;
        case TransformAsc:
            // Reads a single UTF-16 unit, so a character stored as a surrogate pair gives the code
            // of its first half. Empty input leaves the result empty.
            if (!value1.empty()) SetInteger(out, int64_t(uint16_t(value1[0])));
            return ExecResult::Ok;
        case TransformChr: {
            const int32_t code = SmallInteger(value1);
            // Zero, negative codes and codes above 65535 leave the result empty, since one wchar_t
            // could not hold the larger ones.
            if (code > 0 && code <= 0xFFFF) SetText(out, std::wstring(1, wchar_t(code)));
            return ExecResult::Ok;
        }
        case TransformDeref: {
            // Expanded into a local string so that a failed reference leaves out empty instead of
            // half filled.
            std::wstring text;
            if (DerefText(value1, syntax, text) == ExecResult::Fail) return ExecResult::Fail;
            SetText(out, std::move(text));
            return ExecResult::Ok;
        }
        case TransformHtml:
            // Without a second value the flags default to 1, entity names only.
            SetText(out, HtmlEscape(value1, value2.empty() ? 1 : SmallInteger(value2)));
            return ExecResult::Ok;
        case TransformToCodePage:
            // For both code page sub-commands the code page is the first value and the text the
            // second.
            ToCodePage(value2, SmallInteger(value1), out);
            return ExecResult::Ok;
        case TransformFromCodePage:
            FromCodePage(value2, SmallInteger(value1), out);
            return ExecResult::Ok;
        case TransformMod: {
            const double divisor = TextToFloat(value2);
            if (divisor == 0.0) return ExecResult::Ok;
            // The remainder takes the sign of the dividend: -7 by 3 gives -1, not 2. A zero
            // divisor has already returned, because fmod would give NaN for it.
            const double remainder = std::fmod(TextToFloat(value1), divisor);
            if (WrittenAsFloat(value1) || WrittenAsFloat(value2))
                SetFloat(out, remainder);
            else
                SetInteger(out, SaturateToInt64(remainder));
            return ExecResult::Ok;
        }
        case TransformPow: {
            const double base = TextToFloat(value1), exponent = TextToFloat(value2);
            if (base == 0.0 && exponent < 0) return ExecResult::Ok;
            double result;
            if (base < 0) {
                // A negative base has a real power only for whole exponents, so others leave the
                // result empty. The power is taken of the positive base and negated for odd
                // exponents: -2 to the 3 is 8, then -8.
                if (std::floor(exponent) != exponent) return ExecResult::Ok;
                result = std::pow(-base, exponent);
                if (std::fmod(exponent, 2.0) != 0.0) result = -result;
            } else {
                result = std::pow(base, exponent);
            }
            // A negative exponent forces a float even for integer texts: 2 to the -1 is 0.5, which
            // the integer branch would round to 1.
            if (WrittenAsFloat(value1) || WrittenAsFloat(value2) || exponent < 0)
                SetFloat(out, result);
            else
                // A whole power: rounding guards against a last-bit error of the library.
                SetInteger(out, SaturateToInt64(std::round(result)));
            return ExecResult::Ok;
        }
        case TransformExp:
            SetFloat(out, std::exp(TextToFloat(value1)));
            return ExecResult::Ok;
        case TransformSqrt:
        case TransformLog:
        case TransformLn: {
            const double x = TextToFloat(value1);
            if (x < 0) return ExecResult::Ok;
            SetFloat(out, command == TransformSqrt ? std::sqrt(x) : command == TransformLog ? std::log10(x) : std::log(x));
            return ExecResult::Ok;
        }
        case TransformRound: {
            const int32_t places = SmallInteger(value2);
            const double x = TextToFloat(value1);
            // Scales, rounds halves away from zero, and scales back: 3.14159 to 2 places goes
            // through 314.159 and 314 to 3.14, and -2.5 to 0 places gives -3. Negative places
            // round to tens or hundreds: 1234 to -2 places goes through 12.34 and 12 to 1200.
            const double scale = std::pow(10.0, places);
            const double scaled = x * scale;
            const double result = (scaled >= 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5)) / scale;
            if (WrittenAsFloat(value1) && places > 0)
                SetFloat(out, result);
            else
                // Whole by construction; rounding keeps a quotient like 12 / 0.01 whole.
                SetInteger(out, SaturateToInt64(std::round(result)));
            return ExecResult::Ok;
        }
        case TransformCeil:
        case TransformFloor: {
            const double x = TextToFloat(value1);
            double whole = command == TransformCeil ? std::ceil(x) : std::floor(x);
            // A result just below a whole number must not lose 1 when truncated.
            whole += whole < 0 ? -0.2 : 0.2;
            // The nudge of 0.2 points away from zero and is too small to reach the next whole
            // number: the floor of -2.5 is -3, becomes -3.2, and truncates back to -3.
            SetInteger(out, SaturateToInt64(whole));
            return ExecResult::Ok;
        }
        case TransformAbs: {
            // Works on the text and never converts it to a number, so the digits keep their
            // precision and format: " -007.50" becomes "007.50". Leading spaces and tabs are
            // dropped, and at most one minus sign.
            size_t start = 0;
            while (start < value1.size() && (value1[start] == L' ' || value1[start] == L'\t')) ++start;
            if (start < value1.size() && value1[start] == L'-') ++start;
            SetText(out, std::wstring(value1.substr(start)));
            return ExecResult::Ok;
        }
        case TransformSin:
            SetFloat(out, std::sin(TextToFloat(value1)));
            return ExecResult::Ok;
        case TransformCos:
            SetFloat(out, std::cos(TextToFloat(value1)));
            return ExecResult::Ok;
        case TransformTan:
            SetFloat(out, std::tan(TextToFloat(value1)));
            return ExecResult::Ok;
        case TransformASin:
        case TransformACos: {
            const double x = TextToFloat(value1);
            // Outside -1 to 1 the library functions would return NaN, so the result is left empty
            // instead.
            if (x < -1.0 || x > 1.0) return ExecResult::Ok;
            SetFloat(out, command == TransformASin ? std::asin(x) : std::acos(x));
            return ExecResult::Ok;
        }
        case TransformATan:
            SetFloat(out, std::atan(TextToFloat(value1)));
            return ExecResult::Ok;
        case TransformBitAnd:
            SetInteger(out, TextToInteger(value1) & TextToInteger(value2));
            return ExecResult::Ok;
        case TransformBitOr:
            SetInteger(out, TextToInteger(value1) | TextToInteger(value2));
            return ExecResult::Ok;
        case TransformBitXOr:
            SetInteger(out, TextToInteger(value1) ^ TextToInteger(value2));
            return ExecResult::Ok;
        case TransformBitNot: {
            // Held as unsigned so that the shift by 32 shows whether the upper half is in use. 5
            // takes the 32-bit path and gives 4294967290, while -1 has its upper bits set, takes
            // the 64-bit path and gives 0.
            const uint64_t value = uint64_t(TextToInteger(value1));
            // A value that fits in 32 bits is complemented as a 32-bit unsigned number, so
            // that BitNot of 0 is 4294967295 rather than -1.
            SetInteger(out, value >> 32 ? int64_t(~value) : int64_t(uint32_t(~uint32_t(value))));
            return ExecResult::Ok;
        }
        case TransformBitShiftLeft:
            // SmallInteger saturates the count before its low byte is taken, so a huge positive
            // count ends as 255 and shifts out all the bits rather than wrapping to a small shift.
            SetInteger(out, ShiftLeft(TextToInteger(value1), SmallInteger(value2)));
            return ExecResult::Ok;
        case TransformBitShiftRight:
            SetInteger(out, ShiftRightArithmetic(TextToInteger(value1), SmallInteger(value2)));
            return ExecResult::Ok;
    }
    return ExecResult::Ok;
}
