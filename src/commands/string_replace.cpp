// StringReplace and the replacement engine under it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "commands/text_commands.h"
#include "core/error_report.h"

namespace {

// Growing result text. The first estimate is exact when the replacement is not longer
// than the search text (the result never grows then).
struct ResultBuffer {
    wchar_t* Text = nullptr;
    size_t Used = 0;
    size_t Capacity = 0;  // characters, terminator included

    bool Reserve(size_t capacity) {
        if (capacity <= Capacity) return true;
        auto* grown = static_cast<wchar_t*>(std::realloc(Text, capacity * sizeof(wchar_t)));
        if (!grown) return false;
        Text = grown;
        Capacity = capacity;
        return true;
    }
    void Append(const wchar_t* text, size_t count) {
        if (count) std::memcpy(Text + Used, text, count * sizeof(wchar_t));
        Used += count;
    }
};

}  // namespace

size_t ReplaceText(const wchar_t* text, size_t length, const wchar_t* search, size_t searchLength,
                   const wchar_t* replacement, size_t replacementLength, CaseSense mode, ptrdiff_t limit,
                   const wchar_t*& result, size_t& resultLength) {
    // A null result means failure, so an absent text must still yield a text.
    result = text ? text : L"";
    resultLength = length;
    if (!length || !searchLength || !limit) return 0;
    const std::wstring_view haystack(text, length), needle(search, searchLength);
    size_t found = FindTextCase(haystack, needle, mode, 0);
    if (found == std::wstring_view::npos) return 0;

    const size_t growth = replacementLength > searchLength ? replacementLength - searchLength : 0;
    ResultBuffer out;
    if (!out.Reserve(length + growth + 1)) {
        result = nullptr;
        resultLength = 0;
        return 0;
    }
    size_t count = 0, scanned = 0;
    while (found != std::wstring_view::npos) {
        const size_t needed = out.Used + (found - scanned) + replacementLength + (length - found - searchLength) + 1;
        if (needed > out.Capacity) {
            // Estimate the final size from the replacements still possible: those left
            // under the limit, and no more than the rest of the text can hold at the rate
            // seen so far (plus one), so a few early hits do not reserve for the worst case.
            const size_t rest = length - found;
            size_t possible = rest / searchLength;
            if (limit > 0) possible = std::min(possible, size_t(limit) - count);
            const size_t atRate = (count + 1) * rest / (found + 1) + 1;
            possible = std::min(possible, atRate);
            size_t estimate = out.Used + rest + possible * growth + 1;
            estimate = std::max({estimate, needed, out.Capacity + out.Capacity / 2});
            if (!out.Reserve(estimate)) {
                std::free(out.Text);
                result = nullptr;
                resultLength = 0;
                return 0;
            }
        }
        out.Append(text + scanned, found - scanned);
        out.Append(replacement, replacementLength);
        scanned = found + searchLength;
        ++count;
        if (limit > 0 && count >= size_t(limit)) break;
        found = FindTextCase(haystack, needle, mode, scanned);
    }
    out.Append(text + scanned, length - scanned);
    out.Text[out.Used] = L'\0';
    result = out.Text;
    resultLength = out.Used;
    return count;
}

ReplaceAllMode ParseReplaceAll(std::wstring_view arg) {
    if (FindTextCase(arg, L"UseErrorLevel", CaseSenseOff) != std::wstring_view::npos)
        return ReplaceAllMode::AllCountInErrorLevel;
    return arg.find_first_of(L"1aA") != std::wstring_view::npos ? ReplaceAllMode::All : ReplaceAllMode::FirstOnly;
}

ExecResult StringReplace(ScriptLine* line, std::wstring_view source, std::wstring_view search,
                         std::wstring_view replacement, std::wstring_view replaceAll, CaseSense mode,
                         StringReplaceResult& out) {
    out = StringReplaceResult{};
    const ReplaceAllMode all = ParseReplaceAll(replaceAll);
    const wchar_t* result;
    size_t resultLength;
    out.Count = ReplaceText(source.data(), source.size(), search.data(), search.size(), replacement.data(),
                            replacement.size(), mode, all == ReplaceAllMode::FirstOnly ? 1 : -1, result,
                            resultLength);
    if (!result) return ReportThreadError(line, Msg::OutOfMemory);
    out.Text = result;
    out.Length = resultLength;
    if (out.Count) out.HeapText = const_cast<wchar_t*>(result);
    if (all == ReplaceAllMode::AllCountInErrorLevel)
        out.ErrorLevel = int64_t(out.Count);
    else
        out.ErrorLevel = out.Count ? 0 : 1;
    return ExecResult::Ok;
}
