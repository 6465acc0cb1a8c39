/*
 * Turns option strings for list view rows, columns and tree items into structures, and supplies
 * the direction, keys and comparisons for sorting columns. Each parser loops over NextOptionWord,
 * which splits off the sign, and then tests the word against whole names or names followed by a
 * number. Unknown words are skipped, and a later word overrides an earlier one that sets the same
 * field. ParseColumnOptions has two outputs: lasting settings go into the caller's ListViewColumn,
 * the rest into the returned ColumnOptions. SortAscending and CompareCells later read those
 * lasting settings.
 */
#include "gui/list_view_options.h"

#include <windows.h>

#include <cwchar>

#include "base/chars.h"

namespace {

bool AllDigits(const wchar_t* text, size_t length) {
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < L'0' || text[i] > L'9') return false;
    return true;
}

// Expects digits only. The loop stops before another digit could overflow, so a very long number
// ends as some large value, which callers cap where the range matters.
int64_t NumberOf(const wchar_t* text, size_t length) {
    int64_t value = 0;
    for (size_t i = 0; i < length && value < (INT64_MAX - 9) / 10; ++i) value = value * 10 + (text[i] - L'0');
    return value;
}

// Words with an on/off suffix: "Select" alone takes its sign; "Select" followed by a number
// takes the sign when the number is not 0 and the opposite when it is. False when the word
// is not `name` (or is followed by something other than a number).
bool SwitchWord(const OptionWord& word, const wchar_t* name, OptionState& state) {
    const wchar_t* rest = nullptr;
    size_t restLength = 0;
    if (!OptionWordStarts(word, name, rest, restLength)) return false;
    bool on = word.on;
    if (restLength) {
        // "Select" and "Select1" give On, "Select0" and "-Select" give Off, and "-Select0" gives
        // On again. A word such as "Selected" is refused and leaves state untouched.
        if (!AllDigits(rest, restLength)) return false;
        if (NumberOf(rest, restLength) == 0) on = !on;
    }
    state = on ? OptionState::On : OptionState::Off;
    return true;
}

// "Icon" followed by a number N: image N - 1.
bool IconWord(const OptionWord& word, int& icon) {
    const wchar_t* rest = nullptr;
    size_t restLength = 0;
    if (!OptionWordStarts(word, L"Icon", rest, restLength) || !AllDigits(rest, restLength)) return false;
    // "Icon1" gives image 0 and "Icon0" gives -1. The cap is applied in 64 bits, before the
    // narrowing to int. The word's sign is not looked at here.
    icon = int(NumberOf(rest, restLength) > 0x7FFFFFF ? 0x7FFFFFF : NumberOf(rest, restLength)) - 1;
    return true;
}

using LogicalCompare = int(WINAPI*)(const wchar_t*, const wchar_t*);

// StrCmpLogicalW, looked up once; none where the system lacks it.
LogicalCompare LogicalCompareRoutine() {
    static bool looked = false;
    static LogicalCompare routine = nullptr;
    if (!looked) {
        looked = true;
        if (HMODULE module = LoadLibraryW(L"shlwapi.dll"))
            routine = reinterpret_cast<LogicalCompare>(reinterpret_cast<void*>(GetProcAddress(module, "StrCmpLogicalW")));
    }
    return routine;
}

// Only ASCII letters are folded; other characters compare by their code. The terminator is 0, so a
// text that is the beginning of another sorts before it.
int AsciiNoCaseCompare(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        const wchar_t x = AsciiLower(*a), y = AsciiLower(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

}  // namespace

// Each call moves p past one word. word.text points into the caller's text without a terminator of
// its own, so that text must outlive the word and readers go by length. A lone "+" gives length 0,
// which matches no name and is not a number.
bool NextOptionWord(const wchar_t*& p, OptionWord& word) {
    while (IsBlank(*p)) ++p;
    if (!*p) return false;
    word.on = true;
    if (*p == L'+' || *p == L'-') {
        word.on = *p == L'+';
        ++p;
    }
    word.text = p;
    while (*p && !IsBlank(*p)) ++p;
    word.length = size_t(p - word.text);
    return true;
}

bool OptionWordIs(const OptionWord& word, const wchar_t* name) {
    const size_t n = wcslen(name);
    if (word.length != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (AsciiUpper(word.text[i]) != AsciiUpper(name[i])) return false;
    return true;
}

bool OptionWordStarts(const OptionWord& word, const wchar_t* name, const wchar_t*& rest, size_t& restLength) {
    const size_t n = wcslen(name);
    if (word.length < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (AsciiUpper(word.text[i]) != AsciiUpper(name[i])) return false;
    rest = word.text + n;
    restLength = word.length - n;
    return true;
}

RowOptions ParseRowOptions(const wchar_t* text) {
    RowOptions options;
    OptionWord word;
    for (const wchar_t* p = text ? text : L""; NextOptionWord(p, word);) {
        const wchar_t* rest = nullptr;
        size_t restLength = 0;
        // Each helper writes its field only when the word matches, so a failed test leaves the
        // options as they were for the next one.
        if (SwitchWord(word, L"Select", options.select) || SwitchWord(word, L"Focus", options.focus) ||
            SwitchWord(word, L"Check", options.check) || IconWord(word, options.icon))
            continue;
        if (OptionWordIs(word, L"Vis")) options.vis = word.on;
        else if (OptionWordStarts(word, L"Col", rest, restLength) && AllDigits(rest, restLength)) {
            const int64_t column = NumberOf(rest, restLength);
            // Limited while still 64 bits wide: "Col0" becomes 1, and a number that is too high
            // becomes MaxListViewColumns + 1.
            options.firstColumn = column < 1 ? 1 : column > MaxListViewColumns + 1 ? MaxListViewColumns + 1 : int(column);
        }
        // Unknown words are ignored.
    }
    return options;
}

// Only words that are present change the column, so settings it already carries survive. Words
// apply in order: "Integer Left" ends up left-aligned, "Left Integer" right-aligned, and both set
// the Integer type.
ColumnOptions ParseColumnOptions(const wchar_t* text, ListViewColumn& column) {
    ColumnOptions options;
    OptionWord word;
    for (const wchar_t* p = text ? text : L""; NextOptionWord(p, word);) {
        int icon = 0;
        if (OptionWordIs(word, L"Integer")) {
            column.type = ColumnType::Integer;
            options.align = ColumnAlign::Right;
        } else if (OptionWordIs(word, L"Float")) {
            column.type = ColumnType::Float;
            options.align = ColumnAlign::Right;
        } else if (OptionWordIs(word, L"Text")) {
            column.type = ColumnType::Text;
        } else if (OptionWordIs(word, L"Right")) {
            options.align = word.on ? ColumnAlign::Right : ColumnAlign::Left;
        } else if (OptionWordIs(word, L"Center")) {
            options.align = word.on ? ColumnAlign::Center : ColumnAlign::Left;
        } else if (OptionWordIs(word, L"Left")) {
            options.align = ColumnAlign::Left;
        } else if (OptionWordIs(word, L"Uni")) {
            column.unidirectional = word.on;
        } else if (OptionWordIs(word, L"Desc")) {
            column.descendingFirst = word.on;
        } else if (OptionWordIs(word, L"Case")) {
            column.caseMode = word.on ? ColumnCase::Sensitive : ColumnCase::Insensitive;
        } else if (OptionWordIs(word, L"CaseLocale")) {
            column.caseMode = word.on ? ColumnCase::Locale : ColumnCase::Insensitive;
        } else if (OptionWordIs(word, L"Logical")) {
            column.caseMode = word.on ? ColumnCase::Logical : ColumnCase::Insensitive;
        } else if (OptionWordIs(word, L"Sort")) {
            options.sortNow = word.on ? L'A' : 0;
        } else if (OptionWordIs(word, L"SortDesc")) {
            options.sortNow = word.on ? L'D' : 0;
        } else if (OptionWordIs(word, L"NoSort")) {
            column.noSort = word.on;
        } else if (OptionWordIs(word, L"Auto")) {
            options.widthKind = ColumnWidth::Auto;
        } else if (OptionWordIs(word, L"AutoHdr")) {
            options.widthKind = ColumnWidth::AutoHeader;
        } else if (OptionWordIs(word, L"IconRight")) {
            options.iconRight = word.on ? OptionState::On : OptionState::Off;
        } else if (OptionWordIs(word, L"Icon") && !word.on) {
            // "-Icon" and "-Icon3" both give -1, the request to remove the image, while a bare
            // "Icon" matches nothing and has no effect.
            options.icon = -1;
        } else if (IconWord(word, icon)) {
            options.icon = word.on ? icon : -1;
        } else if (AllDigits(word.text, word.length)) {
            const int64_t width = NumberOf(word.text, word.length);
            // A bare number is a width in pixels, held to 32767, so "40000" becomes 32767.
            options.widthKind = ColumnWidth::Pixels;
            options.width = width > 0x7FFF ? 0x7FFF : int(width);
        }
    }
    return options;
}

TreeOptions ParseTreeOptions(const wchar_t* text) {
    TreeOptions options;
    OptionWord word;
    for (const wchar_t* p = text ? text : L""; NextOptionWord(p, word);) {
        if (SwitchWord(word, L"Select", options.select) || SwitchWord(word, L"Expand", options.expand) ||
            SwitchWord(word, L"Check", options.check) || IconWord(word, options.icon))
            continue;
        // These names must match as a whole, so "VisFirst" is not taken for "Vis".
        if (OptionWordIs(word, L"Bold")) options.bold = word.on ? OptionState::On : OptionState::Off;
        else if (OptionWordIs(word, L"Vis")) options.vis = word.on;
        else if (OptionWordIs(word, L"VisFirst")) options.visFirst = word.on;
        else if (OptionWordIs(word, L"Sort")) options.sort = word.on;
        else if (OptionWordIs(word, L"First")) options.first = word.on;
        else if (AllDigits(word.text, word.length)) options.after = NumberOf(word.text, word.length);
    }
    return options;
}

bool SortAscending(const ListViewData& data, int column, wchar_t direction) {
    if (direction == L'A') return true;
    if (direction == L'D') return false;
    const ListViewColumn& settings = data.columns[column];
    // Without a direction, a column that was not the last one sorted starts as descendingFirst
    // says, and a unidirectional one does so every time. Otherwise the last order is reversed:
    // ascending before, descending now.
    if (column != data.lastSortColumn || settings.unidirectional) return !settings.descendingFirst;
    return !data.lastSortAscending;
}

// Reads the leading integer and stops at the first character that does not belong to it: "-12 px"
// gives -12, "0x1F" gives 31, "-0x10" gives -16, and text without digits gives 0.
int64_t IntegerSortKey(const wchar_t* text) {
    if (!text) return 0;
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == L'-' || *text == L'+') negative = *text++ == L'-';
    uint64_t value = 0;
    if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        for (text += 2;; ++text) {
            const wchar_t c = *text;
            int digit;
            if (c >= L'0' && c <= L'9') digit = c - L'0';
            else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
            else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
            else break;
            value = value * 16 + uint64_t(digit);
        }
    } else {
        for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10 + uint64_t(*text - L'0');
    }
    return negative ? -int64_t(value) : int64_t(value);
}

// The sign of the result gives the order. Float cells compare by their leading number, and a cell
// without one counts as 0. The Integer type has no branch here, so such a column would be compared
// as text by its caseMode.
int CompareCells(const wchar_t* a, const wchar_t* b, const ListViewColumn& column) {
    if (column.type == ColumnType::Float) {
        const double x = wcstod(a, nullptr), y = wcstod(b, nullptr);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    switch (column.caseMode) {
    case ColumnCase::Sensitive: {
        const int order = wcscmp(a, b);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    case ColumnCase::Locale:
        return lstrcmpiW(a, b);
    case ColumnCase::Logical:
        if (LogicalCompare logical = LogicalCompareRoutine()) return logical(a, b);
        return lstrcmpiW(a, b);  // without the system's routine the column compares by locale
    default:
        return AsciiNoCaseCompare(a, b);
    }
}

// The sign was split off by NextOptionWord, so "+5" counts as a number too.
bool OptionWordIsNumber(const OptionWord& word) { return AllDigits(word.text, word.length); }
