// Option words of the list-view and tree-view functions, the direction of a column sort,
// and the comparisons the sort makes, as tables of cases.
#include <gtest/gtest.h>

#include <string>

#include "gui/list_view_options.h"

namespace {

// These short names keep the tables narrow. Unset means the text never gave the word, which is a
// different result from Off, where the text asked for the state to be cleared.
constexpr OptionState U = OptionState::Unset, Off = OptionState::Off, On = OptionState::On;

// One option text and the whole result expected from it, so a word that disturbs a field it should
// leave alone fails too.
struct RowCase {
    const wchar_t* Text;
    OptionState Select, Focus, Check;
    bool Vis;
    // Column stays one-based as written, so Col3 gives 3 and 1 is the default. Icon is turned
    // zero-based, so Icon4 gives 3, and -1 means no icon word was given.
    int Column, Icon;
};

// A number after a state word acts as a switch: 0 gives Off and any other number tried gives On,
// as focus3 shows. Words match in any case and may be separated by runs of spaces or a tab. Col0
// leaves the column at its default of 1.
TEST(ListViewOptions, RowWords) {
    const RowCase cases[] = {
        {L"", U, U, U, false, 1, -1},
        {L"Select", On, U, U, false, 1, -1},
        {L"-Select", Off, U, U, false, 1, -1},
        {L"Select0", Off, U, U, false, 1, -1},
        {L"Select1 focus3", On, On, U, false, 1, -1},
        {L"-Focus0", U, On, U, false, 1, -1},  // minus and 0 cancel out
        {L"+Check  Vis\tCol3", U, U, On, true, 3, -1},
        {L"Icon4", U, U, U, false, 1, 3},
        {L"Col0 Checked Selected", U, U, U, false, 1, -1},  // unknown words are ignored
        {L"check2 check0", U, U, Off, false, 1, -1},  // the last word wins
    };
    for (const RowCase& c : cases) {
        const RowOptions o = ParseRowOptions(c.Text);
        // Converted once for use in each message below; the printer puts quotes around the text,
        // so the empty case still shows up in a failure.
        const std::string name = testing::PrintToString(std::wstring(c.Text));
        EXPECT_EQ(o.select, c.Select) << name;
        EXPECT_EQ(o.focus, c.Focus) << name;
        EXPECT_EQ(o.check, c.Check) << name;
        EXPECT_EQ(o.vis, c.Vis) << name;
        EXPECT_EQ(o.firstColumn, c.Column) << name;
        EXPECT_EQ(o.icon, c.Icon) << name;
    }
}

// The expected results come from two places: type, case mode and the three sort flags are written
// into the column passed in, while alignment, width, icon and the immediate sort come back in the
// returned options.
struct ColumnWordCase {
    const wchar_t* Text;
    ColumnType Type;
    ColumnCase Case;
    bool NoSort, Uni, Desc;
    ColumnAlign Align;
    ColumnWidth Width;
    // Pixels counts only when Width is Pixels. Icon needs two special values here: -2 when no icon
    // word was given and -1 when -Icon asks for removal. Icon3 gives the zero-based 2.
    int Pixels, Icon;
    // Zero when the text asks for no immediate sort, otherwise L'A' or L'D' for its direction.
    wchar_t SortNow;
};

// Words act in order and some touch more than one field. Integer also aligns right, and a later
// Text changes the type back but leaves that alignment, so "Integer Text" ends as right-aligned
// text. In "Float Left" the later word decides the alignment.
TEST(ListViewOptions, ColumnWords) {
    using T = ColumnType;
    using C = ColumnCase;
    using A = ColumnAlign;
    using W = ColumnWidth;
    const ColumnWordCase cases[] = {
        {L"", T::Text, C::Insensitive, false, false, false, A::Unset, W::Unset, 0, -2, 0},
        {L"Integer", T::Integer, C::Insensitive, false, false, false, A::Right, W::Unset, 0, -2, 0},
        {L"Float Left", T::Float, C::Insensitive, false, false, false, A::Left, W::Unset, 0, -2, 0},
        {L"Integer Text", T::Text, C::Insensitive, false, false, false, A::Right, W::Unset, 0, -2, 0},
        {L"-Right", T::Text, C::Insensitive, false, false, false, A::Left, W::Unset, 0, -2, 0},
        {L"Center", T::Text, C::Insensitive, false, false, false, A::Center, W::Unset, 0, -2, 0},
        {L"Case", T::Text, C::Sensitive, false, false, false, A::Unset, W::Unset, 0, -2, 0},
        {L"Case -Case", T::Text, C::Insensitive, false, false, false, A::Unset, W::Unset, 0, -2, 0},
        {L"CaseLocale", T::Text, C::Locale, false, false, false, A::Unset, W::Unset, 0, -2, 0},
        {L"Logical", T::Text, C::Logical, false, false, false, A::Unset, W::Unset, 0, -2, 0},
        {L"NoSort Uni Desc", T::Text, C::Insensitive, true, true, true, A::Unset, W::Unset, 0, -2, 0},
        {L"Uni -Uni", T::Text, C::Insensitive, false, false, false, A::Unset, W::Unset, 0, -2, 0},
        {L"Auto", T::Text, C::Insensitive, false, false, false, A::Unset, W::Auto, 0, -2, 0},
        {L"AutoHdr", T::Text, C::Insensitive, false, false, false, A::Unset, W::AutoHeader, 0, -2, 0},
        {L"Auto 120", T::Text, C::Insensitive, false, false, false, A::Unset, W::Pixels, 120, -2, 0},
        {L"Icon3", T::Text, C::Insensitive, false, false, false, A::Unset, W::Unset, 0, 2, 0},
        {L"-Icon", T::Text, C::Insensitive, false, false, false, A::Unset, W::Unset, 0, -1, 0},
        {L"Sort", T::Text, C::Insensitive, false, false, false, A::Unset, W::Unset, 0, -2, L'A'},
        {L"SortDesc Integer", T::Integer, C::Insensitive, false, false, false, A::Right, W::Unset, 0, -2, L'D'},
        {L"Bogus words here", T::Text, C::Insensitive, false, false, false, A::Unset, W::Unset, 0, -2, 0},
    };
    for (const ColumnWordCase& c : cases) {
        // A new column for each case is required, because the parser changes only what the words
        // name and settings from the previous case would otherwise carry over.
        ListViewColumn column;
        const ColumnOptions o = ParseColumnOptions(c.Text, column);
        const std::string name = testing::PrintToString(std::wstring(c.Text));
        EXPECT_EQ(column.type, c.Type) << name;
        EXPECT_EQ(column.caseMode, c.Case) << name;
        EXPECT_EQ(column.noSort, c.NoSort) << name;
        EXPECT_EQ(column.unidirectional, c.Uni) << name;
        EXPECT_EQ(column.descendingFirst, c.Desc) << name;
        EXPECT_EQ(o.align, c.Align) << name;
        EXPECT_EQ(o.widthKind, c.Width) << name;
        // For the other width kinds the number has no meaning, so the 0 in those rows is a filler
        // and is not compared.
        if (c.Width == ColumnWidth::Pixels) EXPECT_EQ(o.width, c.Pixels) << name;
        EXPECT_EQ(o.icon, c.Icon) << name;
        EXPECT_EQ(o.sortNow, c.SortNow) << name;
    }
}

// Two calls on the same column: the second names only Uni, so the type and the descending start
// set by the first must survive it.
TEST(ListViewOptions, ModifyStartsFromTheColumnsSettings) {
    ListViewColumn column;
    (void)ParseColumnOptions(L"Integer Desc", column);
    (void)ParseColumnOptions(L"Uni", column);
    EXPECT_EQ(column.type, ColumnType::Integer);
    EXPECT_TRUE(column.descendingFirst);
    EXPECT_TRUE(column.unidirectional);
}

struct TreeCase {
    const wchar_t* Text;
    OptionState Select, Expand, Check, Bold;
    bool Vis, VisFirst, Sort, First;
    // A bare number in the text lands here, and 0 means none was given.
    int64_t After;
    int Icon;
};

// The minus sign and the number combine: -Expand1 gives Off, just as Expand0 does. Vis and
// VisFirst are separate flags, so giving both sets both.
TEST(TreeViewOptions, Words) {
    const TreeCase cases[] = {
        {L"", U, U, U, U, false, false, false, false, 0, -1},
        {L"Select Bold", On, U, U, On, false, false, false, false, 0, -1},
        {L"Expand0 -Bold", U, Off, U, Off, false, false, false, false, 0, -1},
        {L"Check Vis VisFirst", U, U, On, U, true, true, false, false, 0, -1},
        {L"Sort First Icon2", U, U, U, U, false, false, true, true, 0, 1},
        {L"123456", U, U, U, U, false, false, false, false, 123456, -1},
        {L"-Expand1", U, Off, U, U, false, false, false, false, 0, -1},
    };
    for (const TreeCase& c : cases) {
        const TreeOptions o = ParseTreeOptions(c.Text);
        const std::string name = testing::PrintToString(std::wstring(c.Text));
        EXPECT_EQ(o.select, c.Select) << name;
        EXPECT_EQ(o.expand, c.Expand) << name;
        EXPECT_EQ(o.check, c.Check) << name;
        EXPECT_EQ(o.bold, c.Bold) << name;
        EXPECT_EQ(o.vis, c.Vis) << name;
        EXPECT_EQ(o.visFirst, c.VisFirst) << name;
        EXPECT_EQ(o.sort, c.Sort) << name;
        EXPECT_EQ(o.first, c.First) << name;
        EXPECT_EQ(o.after, c.After) << name;
        EXPECT_EQ(o.icon, c.Icon) << name;
    }
}

// Header clicks in sequence on the columns given, each with the direction it must take.
struct ClickCase {
    const char* Name;
    bool Uni, Desc;
    // One character per click, so a case can only name columns 0 to 9.
    const char* Clicks;     // column digits
    const char* Expected;   // 'A' or 'D' per click
};

// In "0010" the second click on column 0 reverses to D, column 1 then starts at A, and the return
// to column 0 starts at A again because the last sorted column is now 1. Only the latest sort
// counts, not each column's own history.
TEST(ListViewSort, HeaderClickDirections) {
    const ClickCase cases[] = {
        {"same column twice reverses", false, false, "00", "AD"},
        {"three clicks come back", false, false, "000", "ADA"},
        {"another column starts over", false, false, "0010", "ADAA"},
        {"unidirectional always ascends", true, false, "000", "AAA"},
        {"descending first", false, true, "00", "DA"},
        {"unidirectional descending", true, true, "00", "DD"},
    };
    for (const ClickCase& c : cases) {
        ListViewData data;
        // Only column 0 takes the case's settings; column 1, used by "another column starts over",
        // keeps its defaults.
        data.columns[0].unidirectional = c.Uni;
        data.columns[0].descendingFirst = c.Desc;
        std::string got;
        for (const char* click = c.Clicks; *click; ++click) {
            const int column = *click - '0';
            const bool ascending = SortAscending(data, column, 0);
            got += ascending ? 'A' : 'D';
            // The next direction depends on the sort before it, so the result is recorded after
            // each click; without this a repeated click could not be told from a first one.
            data.lastSortColumn = column;
            data.lastSortAscending = ascending;
        }
        EXPECT_EQ(got, c.Expected) << c.Name;
    }
    // Column 0 was last sorted ascending, so a plain click would reverse it to descending; the
    // L'A' must override that. Column 3 would start ascending, and L'D' overrides that as well.
    ListViewData data;
    data.lastSortColumn = 0;
    data.lastSortAscending = true;
    EXPECT_TRUE(SortAscending(data, 0, L'A')) << "an explicit direction wins";
    EXPECT_FALSE(SortAscending(data, 3, L'D'));
}

// Leading spaces and a sign are accepted, hexadecimal works in either letter case and after a
// minus, and reading stops at the first character that doesn't fit, so "12abc" gives 12. Text with
// no number sorts as 0.
TEST(ListViewSort, IntegerKeys) {
    const struct {
        const wchar_t* Text;
        int64_t Key;
    } cases[] = {
        {L"10", 10}, {L"9", 9}, {L"  -42", -42}, {L"+7", 7}, {L"0x1F", 31}, {L"0XfF", 255},
        {L"12abc", 12}, {L"abc", 0}, {L"", 0}, {L"-0x10", -16},
    };
    for (const auto& c : cases) EXPECT_EQ(IntegerSortKey(c.Text), c.Key) << testing::PrintToString(std::wstring(c.Text));
}

// Reduces a comparison to -1, 0 or 1, since only the sign of its result matters and the tables
// should not depend on its size.
int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// The same kind of pair can change order with the column: as text "10" precedes "9" because '1' is
// below '9', while the logical mode compares the digit runs as numbers. Likewise 2.5 precedes 10
// only when both are read as floats.
TEST(ListViewSort, CellComparisons) {
    ListViewColumn text;
    ListViewColumn sensitive;
    sensitive.caseMode = ColumnCase::Sensitive;
    ListViewColumn logical;
    logical.caseMode = ColumnCase::Logical;
    ListViewColumn floats;
    floats.type = ColumnType::Float;
    const struct {
        const char* Name;
        // A reference to one of the columns set up above, which therefore have to be declared
        // before the table and outlive it.
        const ListViewColumn& Column;
        const wchar_t *A, *B;
        int Order;
    } cases[] = {
        {"text ignores case", text, L"apple", L"APPLE", 0},
        {"text orders letters", text, L"apple", L"Banana", -1},
        {"text sorts 10 before 9", text, L"10", L"9", -1},
        {"case-sensitive puts capitals first", sensitive, L"Banana", L"apple", -1},
        {"case-sensitive tells case apart", sensitive, L"a", L"A", 1},
        {"logical sorts 9 before 10", logical, L"file9", L"file10", -1},
        {"float compares numbers", floats, L"2.5", L"10", -1},
        {"float equal", floats, L"1.0", L"1", 0},
        {"float negative", floats, L"-3", L"-2.5", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Sign(CompareCells(c.A, c.B, c.Column)), c.Order) << c.Name;
}

}  // namespace
