// Case-mode comparison and search shared by the text commands, and StringSplit.
#include "commands/text_commands.h"
#include "base/chars.h"
#include "base/messages.h"
#include "base/text_search.h"

#include <windows.h>

#include <memory>
#include <new>

#include "core/error_report.h"

namespace {


// The system's lower case of every code unit, made once: converting character by
// character through the system on every comparison would dominate long searches.
const wchar_t* LocaleLowerTable() {
    // The static initializer runs on the first call only. If the allocation fails, the null is
    // kept and not retried, and FoldLocale converts one character at a time instead.
    static std::unique_ptr<wchar_t[]> table = [] {
        std::unique_ptr<wchar_t[]> t(new (std::nothrow) wchar_t[65536]);
        if (t) {
            for (unsigned c = 0; c < 65536; ++c) t[c] = wchar_t(c);
            // The count is explicit, so code 0 is converted like every other one.
            CharLowerBuffW(t.get(), 65536);
        }
        return t;
    }();
    return table.get();
}

inline wchar_t FoldLocale(const wchar_t* table, wchar_t c) {
    // CharLowerW accepts a single character in place of a pointer when the high bits are zero, and
    // returns the result the same way; hence the casts.
    return table ? table[c] : wchar_t(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(uintptr_t(c)))));
}

}  // namespace

int CompareTextCase(const wchar_t* a, const wchar_t* b, CaseSense mode) {
    switch (mode) {
        case CaseSenseOn:
            for (;; ++a, ++b) {
                // The terminator takes part in the comparison, so a text that is a prefix of the
                // other sorts first: ab against abc compares 0 with c and gives -1.
                if (*a != *b) return *a < *b ? -1 : 1;
                if (!*a) return 0;
            }
        case CaseSenseLocale:
            // The system compares by linguistic rules, not by folded code units as FindTextCase
            // does, so the two can disagree on whether texts match.
            return lstrcmpiW(a, b);
        default:
            for (;; ++a, ++b) {
                const wchar_t ca = AsciiLower(*a), cb = AsciiLower(*b);
                if (ca != cb) return ca < cb ? -1 : 1;
                if (!ca) return 0;
            }
    }
}

size_t FindTextCase(std::wstring_view text, std::wstring_view needle, CaseSense mode, size_t from) {
    if (from > text.size()) return std::wstring_view::npos;
    if (needle.empty()) return from;
    // The test on from above keeps this subtraction from wrapping; this test does the same for
    // last below.
    if (needle.size() > text.size() - from) return std::wstring_view::npos;
    if (mode != CaseSenseLocale) return FindInText(text, needle, mode == CaseSenseOff, from);
    const wchar_t* table = LocaleLowerTable();
    auto fold = [&](wchar_t c) { return FoldLocale(table, c); };
    const wchar_t first = fold(needle[0]);
    const size_t last = text.size() - needle.size();
    for (size_t i = from; i <= last; ++i) {
        if (fold(text[i]) != first) continue;
        size_t k = 1;
        while (k < needle.size() && fold(text[i + k]) == fold(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::wstring_view::npos;
}

ExecResult StringSplit(ScriptLine* line, std::wstring_view source, std::wstring_view delimiters,
                       std::wstring_view omitChars, std::vector<std::wstring_view>& pieces) {
    pieces.clear();
    try {
        if (source.empty()) return ExecResult::Ok;
        if (delimiters.empty()) {
            // Without delimiters each character is a piece, and an omitted character yields no
            // piece at all: "a b" with a blank omitted gives two pieces.
            for (size_t i = 0; i < source.size(); ++i)
                if (omitChars.find(source[i]) == std::wstring_view::npos) pieces.push_back(source.substr(i, 1));
            return ExecResult::Ok;
        }
        // Neighbouring delimiters give an empty piece between them and a trailing one gives an
        // empty last piece: with a comma, "a,,b" makes three pieces and "a," makes two.
        for (size_t start = 0;;) {
            const size_t end = source.find_first_of(delimiters, start);
            std::wstring_view piece = source.substr(start, end == std::wstring_view::npos ? end : end - start);
            if (!omitChars.empty() && !piece.empty()) {
                const size_t first = piece.find_first_not_of(omitChars);
                if (first == std::wstring_view::npos) {
                    // A piece made up only of omitted characters becomes empty but still counts,
                    // so later elements keep their numbers.
                    piece = piece.substr(piece.size());
                } else {
                    piece = piece.substr(first);
                    piece = piece.substr(0, piece.find_last_not_of(omitChars) + 1);
                }
            }
            pieces.push_back(piece);
            if (end == std::wstring_view::npos) break;
            start = end + 1;
        }
        return ExecResult::Ok;
    } catch (const std::bad_alloc&) {
        // The caller gets no partly filled list along with the failure.
        pieces.clear();
        return ReportThreadError(line, Msg::OutOfMemory);
    }
}
