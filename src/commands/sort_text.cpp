// Sort: the items of a text in order, with its options and the script comparison function.
#include <cstdlib>
#include <new>

#include "base/messages.h"
#include "commands/random.h"
#include "commands/text_commands.h"
#include "core/error_report.h"
#include "values/number_text.h"

namespace {

inline wchar_t UpperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - (L'a' - L'A')) : c; }

bool StartsWithWord(std::wstring_view text, size_t at, std::wstring_view upperWord) {
    if (text.size() - at < upperWord.size()) return false;
    for (size_t i = 0; i < upperWord.size(); ++i)
        if (UpperAscii(text[at + i]) != upperWord[i]) return false;
    return true;
}

// One item: a terminated text inside the private copy being sorted.
struct SortItem {
    const wchar_t* Text;
    size_t Length;
    int32_t Key;  // the random order's draw
};

struct SortRun {
    const SortOptions* Options;
    SortCompareFunc Compare;
    void* Context;
};

// qsort passes no context. A script comparison function may itself run Sort, so the run
// in force is saved and restored around each sort rather than assumed to be the only one.
const SortRun* CurrentRun = nullptr;

inline int Sign(int value) { return (value > 0) - (value < 0); }

const wchar_t* AfterLastBackslash(const SortItem& item) {
    for (size_t i = item.Length; i > 0; --i)
        if (item.Text[i - 1] == L'\\') return item.Text + i;
    return item.Text;
}

int CompareNumbers(const wchar_t* a, const wchar_t* b) {
    const double da = TextToFloat(a), db = TextToFloat(b);
    return da < db ? -1 : da > db ? 1 : 0;
}

int CompareItems(const void* left, const void* right) {
    const SortItem& a = *static_cast<const SortItem*>(left);
    const SortItem& b = *static_cast<const SortItem*>(right);
    const SortRun& run = *CurrentRun;
    const SortOptions& options = *run.Options;
    if (options.RandomOrder) return a.Key < b.Key ? -1 : a.Key > b.Key ? 1 : 0;
    if (options.UsesFunction) return Sign(run.Compare(a.Text, b.Text, int(b.Text - a.Text), run.Context));
    int result;
    if (options.AfterBackslash) {
        result = CompareTextCase(AfterLastBackslash(a), AfterLastBackslash(b), options.Case);
    } else {
        // An item shorter than the position compares as its terminator: empty.
        const wchar_t* pa = a.Text + (a.Length < options.Position ? a.Length : options.Position);
        const wchar_t* pb = b.Text + (b.Length < options.Position ? b.Length : options.Position);
        result = options.Numeric ? CompareNumbers(pa, pb) : CompareTextCase(pa, pb, options.Case);
    }
    result = Sign(result);
    return options.Reverse ? -result : result;
}

bool SameItem(const SortItem& a, const SortItem& b, const SortOptions& options) {
    if (options.Numeric && options.Position == 0) return TextToFloat(a.Text) == TextToFloat(b.Text);
    return CompareTextCase(a.Text, b.Text, options.Case) == 0;
}

}  // namespace

SortOptions ParseSortOptions(std::wstring_view options) {
    SortOptions result;
    const size_t n = options.size();
    for (size_t i = 0; i < n; ++i) {
        switch (UpperAscii(options[i])) {
            case L'C':
                if (i + 1 < n && UpperAscii(options[i + 1]) == L'L') {
                    result.Case = CaseSenseLocale;
                    ++i;
                } else {
                    result.Case = CaseSenseOn;
                }
                break;
            case L'D':
                if (i + 1 < n) result.Delimiter = options[++i];
                break;
            case L'F': {
                size_t j = i + 1;
                while (j < n && (options[j] == L' ' || options[j] == L'\t')) ++j;
                const size_t start = j;
                while (j < n && options[j] != L' ' && options[j] != L'\t') ++j;
                result.UsesFunction = true;
                result.FunctionName = options.substr(start, j - start);
                i = j - 1;
                break;
            }
            case L'N':
                result.Numeric = true;
                break;
            case L'P': {
                size_t j = i + 1, value = 0;
                for (; j < n && options[j] >= L'0' && options[j] <= L'9'; ++j)
                    if (value < 100000000) value = value * 10 + (options[j] - L'0');
                result.Position = value > 0 ? value - 1 : 0;
                i = j - 1;
                break;
            }
            case L'R':
                if (StartsWithWord(options, i, L"RANDOM")) {
                    result.RandomOrder = true;
                    i += 5;
                } else {
                    result.Reverse = true;
                }
                break;
            case L'U':
                result.Unique = true;
                break;
            case L'Z':
                result.TrailingEmptyItem = true;
                break;
            case L'\\':
                result.AfterBackslash = true;
                break;
        }
    }
    return result;
}

ExecResult SortText(ScriptLine* line, std::wstring_view text, const SortOptions& options, SortCompareFunc compare,
                    void* context, RandomGenerator& random, SortResult& out) {
    out = SortResult{};
    if (text.empty() || (options.UsesFunction && !compare)) return ExecResult::Ok;
    const wchar_t delimiter = options.Delimiter;

    size_t itemCount = 1;
    for (wchar_t c : text) itemCount += c == delimiter;
    // Without "Z" a final delimiter ends the last item instead of starting an empty one,
    // and is written back after the sorted items.
    const bool keepTrailingDelimiter = !options.TrailingEmptyItem && text.back() == delimiter;
    if (keepTrailingDelimiter) --itemCount;
    if (itemCount <= 1) return ExecResult::Ok;

    // CR LF lines: the last item gets a CR too, so that an item keeps its CR wherever it is
    // sorted to; the borrowed CR is taken off the end of the output again.
    const size_t firstLineFeed = text.find(L'\n');
    const bool linePairs = delimiter == L'\n' && !keepTrailingDelimiter && firstLineFeed != std::wstring_view::npos &&
                           firstLineFeed > 0 && text[firstLineFeed - 1] == L'\r';
    try {
        std::wstring buffer(text);
        if (linePairs) buffer += L"\r\n";

        std::vector<SortItem> items;
        items.reserve(itemCount);
        wchar_t* const base = buffer.data();
        for (size_t start = 0; items.size() < itemCount;) {
            size_t end = start;
            while (end < buffer.size() && buffer[end] != delimiter) ++end;
            // The private copy's delimiters become terminators: the comparison function and
            // the locale comparison take terminated texts.
            if (end < buffer.size()) base[end] = L'\0';
            items.push_back({base + start, end - start, options.RandomOrder ? random.NextInt31() : 0});
            start = end + 1;
        }

        const SortRun run{&options, compare, context};
        const SortRun* const outer = CurrentRun;
        CurrentRun = &run;
        std::qsort(items.data(), items.size(), sizeof(SortItem), CompareItems);
        CurrentRun = outer;

        std::wstring& result = out.Text;
        result.reserve(text.size() + 2);
        const SortItem* written = nullptr;
        int64_t dropped = 0;
        for (const SortItem& item : items) {
            if (options.Unique && written && SameItem(item, *written, options)) {
                ++dropped;
                continue;
            }
            if (written) result += delimiter;
            result.append(item.Text, item.Length);
            written = &item;
        }
        if (keepTrailingDelimiter) result += delimiter;
        if (linePairs && !result.empty() && result.back() == L'\r') result.pop_back();
        out.Changed = true;
        if (options.Unique) {
            out.SetsErrorLevel = true;
            out.ErrorLevel = dropped;
        }
        return ExecResult::Ok;
    } catch (const std::bad_alloc&) {
        out = SortResult{};
        return ReportThreadError(line, Msg::OutOfMemory);
    }
}
