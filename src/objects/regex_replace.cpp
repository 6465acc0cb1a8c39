// RegExReplace: the replace-all loop with its rule for empty matches, the replacement
// syntax ($n, ${name}, $U/$L/$T, $$), the growth of the result, and the routine that
// serves both RegExMatch and RegExReplace.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "objects/object.h"
#include "objects/regex_internal.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

constexpr size_t MaxGroupNameInReplacement = 32;

// One piece of a parsed replacement: literal text or a group, with its case change.
struct ReplacementPiece {
    // Positions in the replacement string, not a copy, so that string must outlive the pieces.
    size_t Start = 0, Length = 0;  // literal: the characters of the replacement
    // A piece with no group number and an empty Name is literal text.
    int Group = -1;                // >= 0: a group number
    std::wstring Name;             // a group named in braces
    CaseChange Case = CaseChange::None;
};

CaseChange CaseLetter(wchar_t c) {
    switch (c) {
    case L'U': case L'u': return CaseChange::Upper;
    case L'L': case L'l': return CaseChange::Lower;
    case L'T': case L't': return CaseChange::Title;
    default: return CaseChange::None;
    }
}

// Literal text is gathered as the run from literalStart up to the next recognized "$" sequence.
// "a$1b$$" gives the literal "a", group 1, the literal "b" and a literal "$". Sequences that are
// not recognized leave literalStart where it is and so stay in the run unchanged.
std::vector<ReplacementPiece> ParseReplacement(const wchar_t* text, size_t length) {
    std::vector<ReplacementPiece> pieces;
    size_t literalStart = 0;
    auto flush = [&](size_t end) {
        if (end > literalStart) {
            ReplacementPiece piece;
            piece.Start = literalStart;
            piece.Length = end - literalStart;
            pieces.push_back(piece);
        }
    };
    size_t i = 0;
    while (i < length) {
        if (text[i] != L'$') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        // The letter counts only if a group follows. In "$Ux" the whole sequence stays literal,
        // because the last branch below moves just past the "$".
        const CaseChange change = j < length ? CaseLetter(text[j]) : CaseChange::None;
        if (change != CaseChange::None) ++j;
        if (j >= length) {
            i = j;
            continue;  // copied literally
        }
        ReplacementPiece piece;
        piece.Case = change;
        size_t next = 0;
        if (text[j] == L'$') {
            // Flushed here because the common flush further down covers only group pieces. The
            // piece itself points at the second "$", so the pair gives one.
            flush(i);
            piece.Start = j;
            piece.Length = 1;
            piece.Case = CaseChange::None;
            next = j + 1;
        } else if (text[j] >= L'0' && text[j] <= L'9') {
            // One digit only: "$12" is group 1 followed by the character "2", and group 12 has to
            // be written "${12}".
            piece.Group = text[j] - L'0';
            next = j + 1;
        } else if (text[j] == L'{') {
            const wchar_t* close = std::wmemchr(text + j + 1, L'}', length - j - 1);
            const size_t inside = close ? size_t(close - (text + j + 1)) : 0;
            if (!close || inside == 0) {
                ++i;  // the "$" is copied literally; what follows is read as usual
                continue;
            }
            const std::wstring_view name(text + j + 1, inside);
            const bool wordChars = std::all_of(name.begin(), name.end(), [](wchar_t c) {
                return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
            });
            if (!wordChars) {  // no group can be named so: the "$" is copied literally
                ++i;
                continue;
            }
            if (std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
                // More than six digits could overflow the conversion, so they become a number
                // above any group PCRE2 allows. The piece then inserts nothing, like any group
                // that did not take part.
                piece.Group = inside > 6 ? 1000000 : std::stoi(std::wstring(name));
            } else if (inside > MaxGroupNameInReplacement) {
                ++i;
                continue;
            } else {
                piece.Name.assign(name);
            }
            next = size_t(close - text) + 1;
        } else {
            ++i;
            continue;
        }
        // The text before the "$" has to be stored ahead of the group to keep the order.
        if (piece.Group >= 0 || !piece.Name.empty()) flush(i);
        pieces.push_back(piece);
        i = next;
        literalStart = next;
    }
    flush(length);
    return pieces;
}

// The growing result, in characters.
struct ReplaceOutput {
    wchar_t* Text = nullptr;
    size_t Used = 0, Capacity = 0;
    // Frees the buffer on the error paths; after a success Text is null and this does nothing.
    ~ReplaceOutput() { std::free(Text); }
    bool Reserve(size_t capacity) {
        if (capacity <= Capacity) return true;
        // If this fails, the old buffer is still valid and stays in Text, so the destructor can
        // free it.
        auto* grown = static_cast<wchar_t*>(std::realloc(Text, capacity * sizeof(wchar_t)));
        if (!grown) return false;
        Text = grown;
        Capacity = capacity;
        return true;
    }
};

bool IsEmptyText(ExprToken& token) {
    // A number is never blank, so a limit of 0 is not mistaken for an omitted one.
    if (token.Symbol == TokInteger || token.Symbol == TokFloat) return false;
    wchar_t buffer[NumberTextChars];
    size_t length = 0;
    TokenText(token, buffer, &length);
    return length == 0;
}

// Takes the length from the lead byte: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4.
// The offset must be at the start of a character and before the end; the result is cut so that it
// does not pass the end.
size_t CharLengthAt(const char* bytes, size_t at, size_t length) {
    const auto lead = uint8_t(bytes[at]);
    size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return at + n > length ? length - at : n;
}

}  // namespace

// Guesses the final size from the replacements made so far, so that the buffer is seldom regrown.
// Take needed 600, a text of 1000 with 500 consumed, 10 replacements, no limit and a net growth of
// 50. The average is 5 and about 11 more replacements are expected, 14 with the margin, which adds
// 70. The result is 600 + 500 + 70 + 1 = 1171 characters.
size_t ReplaceGrowthEstimate(size_t needed, size_t textLength, size_t position, size_t replacements,
                             ptrdiff_t remainingLimit, ptrdiff_t outputMinusConsumed) {
    const double e = double(needed), d = double(textLength), p = double(position), n = double(replacements);
    const double a = replacements ? double(outputMinusConsumed) / n : 0.0;
    double growth = 0.0;
    if (a != 0.0) {
        // The sign makes both roundings lean towards a larger buffer: more replacements are
        // assumed when they lengthen the text, fewer when they shorten it.
        const double s = a > 0 ? 1.0 : -1.0;
        // With nothing consumed yet there is no density to extrapolate from, and dividing by the
        // consumed share would divide by zero.
        if (textLength == 0 || position == 0) {
            growth = a;
        } else {
            const double h = p / d;
            const double r = h >= 1.0 ? 0.0 : std::trunc(n / h * (1.0 - h) + s);
            double k = double(remainingLimit);
            // A limit below the estimate is used exactly; otherwise the estimate gets a margin of
            // a fifth plus one.
            if (remainingLimit < 0 || k >= r) k = r + s * std::trunc(0.2 * r + 1.0);
            const double largest = std::max(d, e);
            // Runs from about 1 when few of the expected replacements are done to about 3 near the
            // end, so a better founded estimate may reserve more. The sum is 0 after one
            // shortening replacement when k comes to -1, hence the test.
            const double factor = n + k != 0.0 ? 1.0 + 2.0 * (1.0 - k / (n + k)) : 1.0;
            const double cap = factor * (largest > 10485759.0 ? largest : 10485760.0);
            growth = s * std::min(cap, k * std::fabs(a));
        }
    }
    const double rest = d - p + growth;
    // The predicted shrinking exceeds the text that is left, so just the present need is covered.
    if (rest < 0.0) return needed + 1;
    const double size = e + rest + 1.0;
    // Limited before the cast, because converting a double too large for size_t is undefined. The
    // limit also leaves room for multiplying by the size of a character.
    return size > double(SIZE_MAX / 4) ? SIZE_MAX / 4 : size_t(size);
}

void RegExReplaceRoutine(ExprToken& result, ExprToken* params[], int paramCount) {
    wchar_t* scratch = result.Scratch;
    result.Symbol = TokString;
    result.Text = L"";
    result.Scratch = scratch;
    result.HeapText = nullptr;
    RegexCall call;
    if (!call.Begin(*params[0], *params[1], nullptr)) {
        // A bad pattern leaves the result empty, while this failure returns the subject unchanged.
        if (call.Regex) SetTextResult(result, call.Text ? call.Text : L"", call.TextLength, scratch);  // out of memory
        return;
    }
    wchar_t replacementBuffer[NumberTextChars];
    size_t replacementLength = 0;
    const wchar_t* replacementText =
        paramCount >= 3 ? TokenText(*params[2], replacementBuffer, &replacementLength) : L"";
    // Copied because the pieces hold only positions in it, and a callout may run script code that
    // changes the variable it came from.
    const std::wstring replacement(replacementText, replacementLength);
    ScriptVar* countVar = paramCount >= 4 && params[3]->Symbol == TokVar ? params[3]->Var : nullptr;
    // Blank or absent means no limit, as does a negative number; 0 means that no replacement is
    // made.
    int64_t limit = paramCount >= 5 && !IsEmptyText(*params[4]) ? TokenToInteger(*params[4]) : -1;
    ExprToken* startToken = paramCount >= 6 ? params[5] : nullptr;

    const std::vector<ReplacementPiece> pieces = ParseReplacement(replacement.c_str(), replacement.size());
    Utf8Subject& subject = *call.Subject;
    const char* bytes = subject.Bytes();
    const size_t byteLength = subject.ByteLength();
    const wchar_t* text = call.Text;
    const size_t textLength = call.TextLength;
    // position counts bytes of the UTF-8 subject, copiedChars UTF-16 characters of the text.
    // copiedChars starts at 0 even with a later start position, so the text before that position
    // is copied as well.
    size_t position = call.StartOffset(startToken);
    ReplaceOutput out;
    size_t copiedChars = 0;  // characters of the text already in the output
    size_t count = 0;
    // Set after an empty match; the next attempt at the same place must then find something that
    // is not empty, or the loop would never advance.
    bool afterEmpty = false;
    std::wstring group;

    auto ensure = [&](size_t more) {
        // The extra character is for the terminating zero, written at the very end.
        const size_t needed = out.Used + more + 1;
        if (needed <= out.Capacity) return true;
        const ptrdiff_t growth = ptrdiff_t(out.Used) - ptrdiff_t(copiedChars);
        const ptrdiff_t remaining = limit < 0 ? -1 : ptrdiff_t(limit - int64_t(count));
        return out.Reserve(std::max(needed, ReplaceGrowthEstimate(needed, textLength, copiedChars, count, remaining, growth)));
    };
    auto append = [&](const wchar_t* piece, size_t length) {
        if (!length) return true;
        if (!ensure(length)) return false;
        std::memcpy(out.Text + out.Used, piece, length * sizeof(wchar_t));
        out.Used += length;
        return true;
    };
    // Discards the replacements made so far: the result is the original text, ErrorLevel gets the
    // number and the count variable is not written.
    auto failWith = [&](int errorNumber) {
        call.Fail(errorNumber);
        SetTextResult(result, text, textLength, scratch);
    };

    // Replacing x* by "-" in "ax" gives "-a--". The empty match at 0 adds "-", the anchored retry
    // finds nothing and steps over "a", "x" is replaced, and the empty match at the end adds the
    // last "-". The retry there fails at the end of the text and stops the loop.
    while (limit < 0 || int64_t(count) < limit) {
        const int rc = call.Execute(position, afterEmpty ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0);
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (!afterEmpty || position >= byteLength) break;
            // Nothing but the empty match here: the next character stays as it is.
            size_t step = CharLengthAt(bytes, position, byteLength);
            // Stepping over both bytes keeps the next attempt from starting between the two halves
            // of one line break.
            if (call.Regex->CrlfIsOneUnit && bytes[position] == '\r' && position + 1 < byteLength &&
                bytes[position + 1] == '\n')
                step = 2;
            position += step;
            afterEmpty = false;
            continue;
        }
        if (rc < 0) {
            failWith(rc);
            return;
        }
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(call.Match);
        const size_t matchStartByte = offsets[0], matchEndByte = offsets[1];
        // Raised before anything is appended, because ensure works out the average growth and the
        // remaining limit from it.
        ++count;
        const size_t matchStart = subject.CharOffset(matchStartByte);
        // The start can lie before what was already copied, for example through \K in a
        // lookbehind; the comparison keeps the length from wrapping.
        if (matchStart > copiedChars && !append(text + copiedChars, matchStart - copiedChars)) {
            failWith(-6);
            return;
        }
        for (const ReplacementPiece& piece : pieces) {
            if (piece.Group < 0 && piece.Name.empty()) {
                if (!append(replacement.c_str() + piece.Start, piece.Length)) {
                    failWith(-6);
                    return;
                }
                continue;
            }
            int number = piece.Group;
            if (!piece.Name.empty()) {
                // With duplicate names (J) the first group of the name that took part.
                number = -1;
                for (uint32_t n = 1; n <= call.Regex->CaptureCount; ++n)
                    if (call.Regex->GroupNames[n] == piece.Name) {
                        // Remembers the first group of the name in case none took part; the check
                        // below then drops it. An unknown name leaves -1 and also inserts nothing.
                        if (number < 0) number = int(n);
                        if (int(n) < rc && offsets[2 * n] != PCRE2_UNSET) {
                            number = int(n);
                            break;
                        }
                    }
            }
            // The number is checked against rc before the offsets are read, which also stops the
            // oversized number from ParseReplacement. Group 0, the whole match, passes.
            if (number < 0 || number >= rc || uint32_t(number) > call.Regex->CaptureCount ||
                offsets[2 * number] == PCRE2_UNSET)
                continue;  // the group did not take part
            const size_t from = subject.CharOffset(offsets[2 * number]);
            const size_t to = subject.CharOffset(offsets[2 * number + 1]);
            if (to <= from) continue;
            // Copied because the case change works in place and the subject must stay intact. The
            // string is declared outside the loop so that its memory is reused.
            group.assign(text + from, to - from);
            ChangeCase(group.data(), group.size(), piece.Case);
            if (!append(group.c_str(), group.size())) {
                failWith(-6);
                return;
            }
        }
        // Whatever lies between the match and the next one is copied when that next match is
        // found, or after the loop.
        copiedChars = subject.CharOffset(matchEndByte);
        afterEmpty = matchStartByte == matchEndByte;
        position = matchEndByte;
        if (matchEndByte < matchStartByte) break;  // \K after the end: nothing sensible follows
    }

    if (ScriptVar* errorLevel = ErrorLevelVar()) (void)errorLevel->AssignText(L"0", 1);
    if (countVar) (void)countVar->AssignInteger(int64_t(count));
    // Nothing was replaced, so the text is returned without ever allocating the output buffer.
    if (count == 0) {
        SetTextResult(result, text, textLength, scratch);
        return;
    }
    // append allocates nothing for an empty piece, so a result that is empty as a whole has no
    // buffer yet; ensure(0) provides one for the terminating zero.
    if (!append(text + copiedChars, textLength - copiedChars) || !ensure(0)) {
        failWith(-6);
        return;
    }
    out.Text[out.Used] = L'\0';
    result.Symbol = TokString;
    result.Text = out.Text;
    result.Length = out.Used;
    result.HeapText = out.Text;
    out.Text = nullptr;  // handed over
}

void BuiltInRegEx(ExprToken& result, ExprToken* params[], int paramCount) {
    // On entry result.Text holds the name the function was called by. It must be read first, as
    // both routines overwrite it.
    const wchar_t* name = result.Text;
    // The sixth letter tells RegExMatch from RegExReplace.
    if (name && std::wcslen(name) > 5 && (name[5] == L'R' || name[5] == L'r'))
        RegExReplaceRoutine(result, params, paramCount);
    else
        RegExMatchRoutine(result, params, paramCount);
}
