/*
 * Both searches scan for the needle's first character and let RestMatches compare what follows.
 * FindInText walks forward from a given position, and FindLastInText walks back from the last
 * place where the needle still fits. The bounds checks come first, so RestMatches never reads
 * beyond the text.
 */
#include "base/text_search.h"

#include "base/chars.h"

namespace {

// The rest of the needle after its first character matched at `at`.
inline bool RestMatches(const wchar_t* at, const wchar_t* needle, size_t length, bool foldAscii) {
    // Starts at 1 because the caller has matched character 0; a one-character needle is accepted
    // without a comparison.
    size_t k = 1;
    if (foldAscii)
        while (k < length && AsciiLower(at[k]) == AsciiLower(needle[k])) ++k;
    else
        while (k < length && at[k] == needle[k]) ++k;
    return k == length;
}

}  // namespace

size_t FindInText(std::wstring_view text, std::wstring_view needle, bool foldAscii, size_t from) {
    const size_t length = needle.size();
    if (from > text.size()) return std::wstring_view::npos;
    if (length == 0) return from;
    // The subtraction cannot wrap, since from was checked against the size above.
    if (length > text.size() - from) return std::wstring_view::npos;
    const wchar_t* hay = text.data();
    const size_t last = text.size() - length;
    // Candidates are found by their first character alone, in either case when folding.
    const wchar_t lower = foldAscii ? AsciiLower(needle[0]) : needle[0];
    const wchar_t upper = foldAscii ? AsciiUpper(needle[0]) : needle[0];
    for (size_t i = from; i <= last; ++i) {
        const wchar_t c = hay[i];
        if ((c == lower || c == upper) && RestMatches(hay + i, needle.data(), length, foldAscii)) return i;
    }
    return std::wstring_view::npos;
}

size_t FindLastInText(std::wstring_view text, std::wstring_view needle, bool foldAscii) {
    const size_t length = needle.size();
    if (length > text.size()) return std::wstring_view::npos;
    if (length == 0) return text.size();
    const wchar_t* hay = text.data();
    const wchar_t lower = foldAscii ? AsciiLower(needle[0]) : needle[0];
    const wchar_t upper = foldAscii ? AsciiUpper(needle[0]) : needle[0];
    // The test runs before the decrement, so index 0 is still tried: with 5 characters and a
    // needle of 2, i takes 3, 2, 1, 0.
    for (size_t i = text.size() - length + 1; i-- > 0;) {
        const wchar_t c = hay[i];
        if ((c == lower || c == upper) && RestMatches(hay + i, needle.data(), length, foldAscii)) return i;
    }
    return std::wstring_view::npos;
}
