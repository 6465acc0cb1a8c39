#pragma once
// The option words of the list-view and tree-view functions, the per-column sort settings
// of a list view, and the comparisons its column sort makes. No system calls here, so the
// tables of cases in the unit tests can drive them directly.
#include <cstddef>
#include <cstdint>

// The most columns a list view's sort settings track.
constexpr int MaxListViewColumns = 200;

enum class ColumnType : uint8_t { Text = 0, Integer = 1, Float = 2 };
enum class ColumnCase : uint8_t { Insensitive = 0, Sensitive = 1, Locale = 2, Logical = 3 };

struct ListViewColumn {
    ColumnType type = ColumnType::Text;
    bool noSort = false;           // header clicks on this column do not sort
    ColumnCase caseMode = ColumnCase::Insensitive;
    bool unidirectional = false;   // a header click always sorts in the default direction
    bool descendingFirst = false;  // the default direction is descending
};

// A list view's private record, made when the control is created.
struct ListViewData {
    int lastSortColumn = -1;
    bool lastSortAscending = true;
    bool noHeaderSort = false;  // the control option "NoSort": header clicks do not sort
    ListViewColumn columns[MaxListViewColumns];
    int columnCount = 0;
    int pendingItemCount = 0;   // the "Count" option, passed once after the first add
};

// One option word: its sign ("+" or none: on; "-": off) and its text without the sign.
struct OptionWord {
    bool on = true;
    const wchar_t* text = nullptr;
    size_t length = 0;
};
// The next word of `p` (words are separated by spaces and tabs), or false at the end; `p`
// moves past it.
bool NextOptionWord(const wchar_t*& p, OptionWord& word);
// The word is `name`, or starts with it (`rest` is what follows); letter case is ignored.
bool OptionWordIs(const OptionWord& word, const wchar_t* name);
bool OptionWordStarts(const OptionWord& word, const wchar_t* name, const wchar_t*& rest, size_t& restLength);
// The word's text is all decimal digits (at least one).
bool OptionWordIsNumber(const OptionWord& word);

// A tri-state of an option word: not given, off, on.
enum class OptionState : int8_t { Unset = -1, Off = 0, On = 1 };

// Options of LV_Add, LV_Insert and LV_Modify.
struct RowOptions {
    OptionState select = OptionState::Unset;
    OptionState focus = OptionState::Unset;
    OptionState check = OptionState::Unset;
    bool vis = false;
    int firstColumn = 1;  // "Col" N: the first value goes to column N
    int icon = -1;        // "Icon" N: image N - 1; -1 when not given
};
RowOptions ParseRowOptions(const wchar_t* text);

// Options of LV_InsertCol and LV_ModifyCol. The column's sort settings are changed in
// place; what goes to the control is returned.
enum class ColumnAlign : int8_t { Unset = -1, Left = 0, Right = 1, Center = 2 };
enum class ColumnWidth : int8_t { Unset = 0, Pixels = 1, Auto = 2, AutoHeader = 3 };
struct ColumnOptions {
    ColumnAlign align = ColumnAlign::Unset;
    ColumnWidth widthKind = ColumnWidth::Unset;
    int width = 0;
    int icon = -2;  // image index; -1: remove the image; -2: not given
    OptionState iconRight = OptionState::Unset;
    wchar_t sortNow = 0;  // 'A' or 'D' after the other options, 0 for none
};
ColumnOptions ParseColumnOptions(const wchar_t* text, ListViewColumn& column);

// Options of TV_Add and TV_Modify.
struct TreeOptions {
    OptionState select = OptionState::Unset;
    OptionState expand = OptionState::Unset;
    OptionState check = OptionState::Unset;
    OptionState bold = OptionState::Unset;
    bool vis = false, visFirst = false;
    bool sort = false;
    bool first = false;       // TV_Add: first among the siblings
    int64_t after = 0;        // TV_Add: insert after the item with this handle
    int icon = -1;
};
TreeOptions ParseTreeOptions(const wchar_t* text);

// The direction a sort of `column` takes: `direction` 'A' or 'D' wins; otherwise (a header
// click) a new column or a unidirectional one sorts in its default direction and a repeated
// click reverses the last sort. True for ascending.
bool SortAscending(const ListViewData& data, int column, wchar_t direction);

// A cell's sort key in an Integer column: "0x" hexadecimal or decimal, with sign and
// leading blanks; what follows the number is ignored.
int64_t IntegerSortKey(const wchar_t* text);

// Order of two cells of a Text or Float column, ascending: negative, 0 or positive. The
// locale and logical modes call into the system, the others do not.
int CompareCells(const wchar_t* a, const wchar_t* b, const ListViewColumn& column);
