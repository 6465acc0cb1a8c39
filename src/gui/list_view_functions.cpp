// The LV_ functions: rows, cells and columns of the default window's default list view.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "base/chars.h"
#include "events/thread_state.h"
#include "expr/token_helpers.h"
#include "gui/list_functions.h"
#include "gui/list_view_options.h"
#include "gui/list_views.h"
#include "values/script_var.h"

namespace {

constexpr int CellTextChars = 8191;

// Goes from the thread's default window number to that window's defaultListView index. The index,
// the control type and listView are all tested, so callers may dereference control->listView once
// the result is not null. The pointer leads into window->controls, so each function fetches it
// anew instead of keeping it.
GuiControlRec* DefaultListView() {
    GuiWindow* window = GuiWindowAt(CurrentThread().DefaultGuiNumber);
    if (!window) return nullptr;
    const int index = window->defaultListView;
    if (index < 0 || size_t(index) >= window->controls.size()) return nullptr;
    GuiControlRec& control = window->controls[size_t(index)];
    if (control.type != GuiControlType::ListView || !control.listView) return nullptr;
    return &control;
}

int64_t IntegerParam(ExprToken* params[], int paramCount, int index, int64_t absent) {
    return index < paramCount ? TokenToInteger(*params[index]) : absent;
}

// The first non-blank letter of a parameter, upper case; 0 when absent or empty.
wchar_t FirstLetter(ExprToken* params[], int paramCount, int index) {
    wchar_t number[NumberTextChars];
    const wchar_t* text = ParamText(params, paramCount, index, number);
    while (IsBlank(*text)) ++text;
    return AsciiUpper(*text);
}

int RowCount(HWND list) { return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// The column is zero-based here, with 0 the row's own text. The cast only drops const, since the
// message reads the string.
bool SetCellText(HWND list, int row, int column, const wchar_t* text) {
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text);
    return SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&item)) != 0;
}

// stateMask names the bits the control may change and state gives their new values. On sets the
// bit in both, Off only in stateMask, which clears it, and Unset touches neither, so the row keeps
// what it has.
void AddState(LVITEMW& item, OptionState state, UINT bit) {
    if (state == OptionState::Unset) return;
    item.mask |= LVIF_STATE;
    item.stateMask |= bit;
    if (state == OptionState::On) item.state |= bit;
}

// The check box is a state image number kept in bits 12 to 15: 1 is unchecked (0x1000), 2 is
// checked (0x2000). Off therefore writes 1, because 0 would take the box away.
void AddCheckState(LVITEMW& item, OptionState state) {
    if (state == OptionState::Unset) return;
    item.mask |= LVIF_STATE;
    item.stateMask |= LVIS_STATEIMAGEMASK;
    item.state |= INDEXTOSTATEIMAGEMASK(state == OptionState::On ? 2 : 1);
}

// The values after the options go to the cells of `row` from `firstColumn`; the row's own
// text (column 1) was set with the row. False when a cell was refused.
bool SetRemainingCells(HWND list, int row, const RowOptions& options, ExprToken* params[], int paramCount,
                       int firstValue) {
    bool ok = true;
    // firstColumn counts from 1 and subitems from 0, so with "Col3" the first value goes to
    // subitem 2. For column 1 the first value already went in with the item, and both counters
    // step past it.
    int column = options.firstColumn - 1;
    int value = firstValue;
    if (column == 0) {
        ++column;
        ++value;
    }
    for (; value < paramCount; ++value, ++column) {
        wchar_t number[NumberTextChars];
        if (!SetCellText(list, row, column, ParamText(params, paramCount, value, number))) ok = false;
    }
    return ok;
}

// Gathers state, image and first text into one LVITEMW, sends it if there is anything to set, and
// leaves the other cells to SetRemainingCells. A part that fails turns the result false without
// stopping the rest. The caller passes scroll as false when it modifies every row, so the view
// does not jump from row to row.
bool ModifyRow(HWND list, int row, const RowOptions& options, ExprToken* params[], int paramCount, int firstValue,
               bool scroll) {
    bool ok = true;
    LVITEMW item = {};
    item.iItem = row;
    AddState(item, options.select, LVIS_SELECTED);
    AddState(item, options.focus, LVIS_FOCUSED);
    AddCheckState(item, options.check);
    if (options.icon >= 0) {
        item.mask |= LVIF_IMAGE;
        item.iImage = options.icon;
    }
    wchar_t number[NumberTextChars];
    if (firstValue < paramCount && options.firstColumn == 1) {
        item.mask |= LVIF_TEXT;
        item.pszText = const_cast<wchar_t*>(ParamText(params, paramCount, firstValue, number));
    }
    if (item.mask && !SendMessageW(list, LVM_SETITEMW, 0, LPARAM(&item))) ok = false;
    if (!SetRemainingCells(list, row, options, params, paramCount, firstValue)) ok = false;
    if (scroll && options.vis) SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
    return ok;
}

}  // namespace

void BuiltInLvGet(ExprToken& result, ExprToken* params[], int paramCount) {
    // Index 6 is 'C' in "LV_GetCount" and 'N' in "LV_GetNext". The name is taken from result
    // before a number is stored there; the 0 stored next is what the early returns report.
    const wchar_t which = AsciiUpper(CalledName(result)[6]);
    ResultInteger(result, 0);
    GuiControlRec* control = DefaultListView();
    if (!control) return;
    HWND list = control->hwnd;
    if (which == L'C') {  // LV_GetCount
        if (paramCount == 0) return ResultInteger(result, RowCount(list));
        wchar_t number[NumberTextChars];
        const wchar_t* what = ParamText(params, paramCount, 0, number);
        while (IsBlank(*what)) ++what;
        if (AsciiUpper(what[0]) == L'S') return ResultInteger(result, SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
        // The comparisons stop at the first mismatch, so a text shorter than three letters is not
        // read past its terminator. Other words and blank text leave the result at 0.
        if (AsciiUpper(what[0]) == L'C' && AsciiUpper(what[1]) == L'O' && AsciiUpper(what[2]) == L'L')
            return ResultInteger(result, control->listView->columnCount);
        return;
    }
    // LV_GetNext
    int64_t start = IntegerParam(params, paramCount, 0, 0);
    // The one-based row to search after is also the zero-based index of the first candidate: 3
    // means index 3, the fourth row. Once it is below the row count it fits an int, so the casts
    // further down lose nothing.
    if (start < 0) start = 0;
    const int rows = RowCount(list);
    if (start >= rows) return;
    const wchar_t kind = FirstLetter(params, paramCount, 1);
    if (kind == L'C') {
        for (int row = int(start); row < rows; ++row) {
            // Neither unchecked nor without a check box: a row without a state image is not checked.
            const UINT state = UINT(SendMessageW(list, LVM_GETITEMSTATE, WPARAM(row), LVIS_STATEIMAGEMASK));
            if ((state >> 12) >= 2) return ResultInteger(result, row + 1);
        }
        return;
    }
    const LPARAM flags = kind == L'F' ? LVNI_FOCUSED : LVNI_SELECTED;
    // LVM_GETNEXTITEM leaves out the item it starts from, so the index before the first candidate
    // is passed. A start of 0 gives -1, which searches from the top; 3 gives 2, so row 4 is looked
    // at first.
    const int next = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(int(start) - 1), flags));
    ResultInteger(result, next >= 0 ? next + 1 : 0);
}

void BuiltInLvGetText(ExprToken& result, ExprToken* params[], int paramCount) {
    ResultInteger(result, 0);
    if (paramCount < 2 || params[0]->Symbol != TokVar) return;
    const int64_t row = TokenToInteger(*params[1]);
    const int64_t column = IntegerParam(params, paramCount, 2, 1);
    if (row < 0 || column < 1) return;
    ScriptVar& output = *params[0]->Var;
    GuiControlRec* control = DefaultListView();
    std::wstring buffer(size_t(CellTextChars) + 1, L'\0');
    bool ok = false;
    if (control) {
        // Row 0 stands for the column headers; rows from 1 up are read as item index row - 1.
        if (row == 0) {
            LVCOLUMNW header = {};
            header.mask = LVCF_TEXT;
            header.pszText = &buffer[0];
            header.cchTextMax = CellTextChars + 1;
            ok = SendMessageW(control->hwnd, LVM_GETCOLUMNW, WPARAM(column - 1), LPARAM(&header)) != 0;
        } else if (row <= RowCount(control->hwnd)) {
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = int(row - 1);
            item.iSubItem = int(column - 1);
            item.pszText = &buffer[0];
            item.cchTextMax = CellTextChars + 1;
            ok = SendMessageW(control->hwnd, LVM_GETITEMW, 0, LPARAM(&item)) != 0;
            // The control may answer with a text of its own instead of filling the buffer.
            if (ok && item.pszText != &buffer[0] && item.pszText) buffer.assign(item.pszText);
        }
    }
    buffer[size_t(CellTextChars)] = L'\0';
    buffer.resize(wcslen(buffer.c_str()));
    // A failed read, or no list view at all, still assigns: the variable ends up empty instead of
    // keeping its old text, and the result stays 0.
    if (!ok) buffer.clear();
    if (output.AssignText(buffer.c_str(), ptrdiff_t(buffer.size())) != ExecResult::Ok) return;
    ResultInteger(result, ok ? 1 : 0);
}

void BuiltInLvAddInsertModify(ExprToken& result, ExprToken* params[], int paramCount) {
    const wchar_t which = AsciiUpper(CalledName(result)[3]);
    ResultInteger(result, 0);
    GuiControlRec* control = DefaultListView();
    if (!control) return;
    HWND list = control->hwnd;
    int first = 0;  // the options' parameter
    int64_t row = 0;
    // LV_Add has no row parameter, so its options come first; the other two take the row at index
    // 0 and the options at index 1. LV_Modify accepts row 0, meaning all rows, while LV_Insert
    // needs at least 1.
    if (which != L'A') {
        row = TokenToInteger(*params[0]);
        first = 1;
        if (which == L'I' ? row < 1 : row < 0) return;
    }
    wchar_t number[NumberTextChars];
    const RowOptions options = ParseRowOptions(ParamText(params, paramCount, first, number));
    const int firstValue = first + 1;

    if (which == L'M') {
        bool ok = true;
        // One failing row makes the result 0, though the remaining rows are still changed. With an
        // empty list nothing is done and the result is 1.
        if (row == 0) {
            const int rows = RowCount(list);
            for (int i = 0; i < rows; ++i)
                if (!ModifyRow(list, i, options, params, paramCount, firstValue, false)) ok = false;
        } else {
            ok = ModifyRow(list, int(row - 1), options, params, paramCount, firstValue, true);
        }
        return ResultInteger(result, ok ? 1 : 0);
    }

    LVITEMW item = {};
    // The control appends a row whose index lies beyond the end, so a large number only has to be
    // capped to fit an int.
    item.iItem = which == L'A' ? RowCount(list) : (row - 1 > 0x7FFFFFFE ? 0x7FFFFFFE : int(row - 1));
    AddState(item, options.select, LVIS_SELECTED);
    AddState(item, options.focus, LVIS_FOCUSED);
    if (options.icon >= 0) {
        item.mask |= LVIF_IMAGE;
        item.iImage = options.icon;
    }
    item.mask |= LVIF_TEXT;
    item.pszText = const_cast<wchar_t*>(L"");
    if (firstValue < paramCount && options.firstColumn == 1)
        item.pszText = const_cast<wchar_t*>(ParamText(params, paramCount, firstValue, number));
    const int added = int(SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item)));
    if (added < 0) return;
    // The check box gets its state once the row exists (a new row starts unchecked).
    if (options.check == OptionState::On) {
        LVITEMW check = {};
        check.stateMask = LVIS_STATEIMAGEMASK;
        check.state = INDEXTOSTATEIMAGEMASK(2);
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(added), LPARAM(&check));
    }
    (void)SetRemainingCells(list, added, options, params, paramCount, firstValue);
    ListViewData& data = *control->listView;
    // The count is handed over once, after a row has gone in, and then cleared. For an ordinary
    // list view the message reserves memory for that many rows without creating them.
    if (data.pendingItemCount > 0) {
        SendMessageW(list, LVM_SETITEMCOUNT, WPARAM(data.pendingItemCount), LVSICF_NOINVALIDATEALL);
        data.pendingItemCount = 0;
    }
    ResultInteger(result, added + 1);
}

void BuiltInLvDelete(ExprToken& result, ExprToken* params[], int paramCount) {
    ResultInteger(result, 0);
    GuiControlRec* control = DefaultListView();
    if (!control) return;
    if (paramCount == 0) return ResultInteger(result, SendMessageW(control->hwnd, LVM_DELETEALLITEMS, 0, 0) ? 1 : 0);
    const int64_t row = TokenToInteger(*params[0]);
    if (row < 1 || row > 0x7FFFFFFF) return;
    ResultInteger(result, SendMessageW(control->hwnd, LVM_DELETEITEM, WPARAM(row - 1), 0) ? 1 : 0);
}

namespace {

int HeaderColumnCount(HWND list) {
    HWND header = HWND(SendMessageW(list, LVM_GETHEADER, 0, 0));
    return header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

bool InReportView(HWND list) { return (GetWindowLongW(list, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT; }

// The column's format with the options' alignment and image applied.
void ApplyColumnFormat(LVCOLUMNW& column, const ColumnOptions& options) {
    // fmt must already hold the column's format, because only the bits an option names are changed
    // below. An icon of -1 takes the image away; other negative values leave it alone.
    column.mask |= LVCF_FMT;
    if (options.align != ColumnAlign::Unset) {
        // The old alignment is cleared first: right (1) combined with a leftover centre (2) would
        // give 3, which is neither.
        column.fmt &= ~LVCFMT_JUSTIFYMASK;
        column.fmt |= options.align == ColumnAlign::Right ? LVCFMT_RIGHT
                      : options.align == ColumnAlign::Center ? LVCFMT_CENTER : LVCFMT_LEFT;
    }
    if (options.icon >= 0) {
        column.mask |= LVCF_IMAGE;
        column.fmt |= LVCFMT_IMAGE;
        column.iImage = options.icon;
    } else if (options.icon == -1) {
        column.fmt &= ~LVCFMT_IMAGE;
    }
    if (options.iconRight == OptionState::On) column.fmt |= LVCFMT_BITMAP_ON_RIGHT;
    else if (options.iconRight == OptionState::Off) column.fmt &= ~LVCFMT_BITMAP_ON_RIGHT;
    if (options.widthKind == ColumnWidth::Pixels) {
        column.mask |= LVCF_WIDTH;
        column.cx = options.width;
    }
}

// Runs once the column and its title are in the control, since both automatic widths are measured
// from what is there. Pixel widths have already gone in through ApplyColumnFormat. defaultToHeader
// covers a new column given no width.
void ApplyAutoWidth(HWND list, int column, const ColumnOptions& options, bool defaultToHeader) {
    if (options.widthKind == ColumnWidth::Auto)
        SendMessageW(list, LVM_SETCOLUMNWIDTH, WPARAM(column), LVSCW_AUTOSIZE);
    else if (options.widthKind == ColumnWidth::AutoHeader || (defaultToHeader && options.widthKind == ColumnWidth::Unset))
        SendMessageW(list, LVM_SETCOLUMNWIDTH, WPARAM(column), LVSCW_AUTOSIZE_USEHEADER);
}

}  // namespace

void BuiltInLvColumn(ExprToken& result, ExprToken* params[], int paramCount) {
    const wchar_t which = AsciiUpper(CalledName(result)[3]);
    ResultInteger(result, 0);
    GuiControlRec* control = DefaultListView();
    if (!control) return;
    HWND list = control->hwnd;
    ListViewData& data = *control->listView;
    wchar_t number[NumberTextChars];
    wchar_t titleNumber[NumberTextChars];

    if (which == L'D') {  // LV_DeleteCol
        const int64_t column = TokenToInteger(*params[0]) - 1;
        if (column < 0 || column > 0x7FFFFFFE) return;
        if (!SendMessageW(list, LVM_DELETECOLUMN, WPARAM(column), 0)) return;
        // The settings array mirrors the control's columns, so later entries move down. With 3
        // columns, deleting index 0 copies 1 to 0 and 2 to 1, then resets slot 2.
        if (column < data.columnCount) {
            for (int i = int(column); i + 1 < data.columnCount; ++i) data.columns[i] = data.columns[i + 1];
            data.columns[--data.columnCount] = ListViewColumn{};
        }
        return ResultInteger(result, 1);
    }

    if (which == L'I') {  // LV_InsertCol
        // The shift below writes to columns[columnCount], so a full array is turned away before
        // the control gets a new column.
        if (data.columnCount >= MaxListViewColumns) return;
        int64_t column = TokenToInteger(*params[0]) - 1;
        if (column < 0) column = 0;
        if (column > data.columnCount) column = data.columnCount;
        ListViewColumn settings;
        const ColumnOptions options = ParseColumnOptions(ParamText(params, paramCount, 1, number), settings);
        std::wstring title = ParamText(params, paramCount, 2, titleNumber);
        LVCOLUMNW header = {};
        header.mask = LVCF_TEXT;
        header.pszText = &title[0];
        header.fmt = LVCFMT_LEFT;
        ApplyColumnFormat(header, options);
        const int at = int(SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(column), LPARAM(&header)));
        if (at < 0) return;
        // The settings go where the control says it put the column. Entries move up starting from
        // the end, so none is overwritten before it has been copied.
        const int slot = at < data.columnCount ? at : data.columnCount;
        for (int i = data.columnCount; i > slot; --i) data.columns[i] = data.columns[i - 1];
        data.columns[slot] = settings;
        ++data.columnCount;
        ApplyAutoWidth(list, at, options, true);
        // Sorting waits until the settings are stored, since the routine is given the control and
        // a column number, not the settings themselves.
        if (options.sortNow) SortListViewColumn(*control, at, false, options.sortNow);
        return ResultInteger(result, at + 1);
    }

    // LV_ModifyCol
    if (paramCount == 0) {
        if (!InReportView(list)) return;
        const int columns = HeaderColumnCount(list);
        bool firstResized = false;
        for (int i = 0; i < columns; ++i) {
            const bool resized = SendMessageW(list, LVM_SETCOLUMNWIDTH, WPARAM(i), LVSCW_AUTOSIZE) != 0;
            if (i == 0) firstResized = resized;
        }
        return ResultInteger(result, firstResized ? 1 : 0);
    }
    const int64_t column = TokenToInteger(*params[0]) - 1;
    if (column < 0 || column >= HeaderColumnCount(list)) return;
    if (paramCount == 1)
        return ResultInteger(result, SendMessageW(list, LVM_SETCOLUMNWIDTH, WPARAM(column), LVSCW_AUTOSIZE) ? 1 : 0);
    ListViewColumn scratch;
    // Parsing writes through this reference into the stored settings, so whatever the options do
    // not mention keeps its earlier value. A column the header has but the array does not is
    // parsed into scratch, which is then dropped.
    ListViewColumn& settings = column < data.columnCount ? data.columns[column] : scratch;
    const ColumnOptions options = ParseColumnOptions(ParamText(params, paramCount, 1, number), settings);
    LVCOLUMNW header = {};
    header.mask = LVCF_FMT;
    // The present format is read first so that alignment and image bits without an option survive.
    // The mask then restarts at 0, and only the parts added below are written back.
    SendMessageW(list, LVM_GETCOLUMNW, WPARAM(column), LPARAM(&header));
    header.mask = 0;
    ApplyColumnFormat(header, options);
    std::wstring title;
    if (paramCount >= 3) {
        title = ParamText(params, paramCount, 2, titleNumber);
        header.mask |= LVCF_TEXT;
        header.pszText = &title[0];
    }
    const bool ok = SendMessageW(list, LVM_SETCOLUMNW, WPARAM(column), LPARAM(&header)) != 0;
    ApplyAutoWidth(list, int(column), options, false);
    if (options.sortNow) SortListViewColumn(*control, int(column), false, options.sortNow);
    ResultInteger(result, ok ? 1 : 0);
}

void BuiltInLvSetImageList(ExprToken& result, ExprToken* params[], int paramCount) {
    ResultInteger(result, 0);
    GuiControlRec* control = DefaultListView();
    if (!control) return;
    HIMAGELIST list = HIMAGELIST(uintptr_t(TokenToInteger(*params[0])));
    if (!IsScriptImageList(list)) return;
    int which;
    if (paramCount >= 2) {
        const int64_t given = TokenToInteger(*params[1]);
        which = given == 1 ? LVSIL_SMALL : given == 2 ? LVSIL_STATE : LVSIL_NORMAL;
    } else {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(list, &cx, &cy);
        // With no type given the width decides: where small icons are 16 pixels wide, a 16-pixel
        // list becomes the small one and a 32-pixel list the normal one.
        which = cx > GetSystemMetrics(SM_CXSMICON) ? LVSIL_NORMAL : LVSIL_SMALL;
    }
    // The message returns the list it replaced, so 0 can also mean that none was set before.
    ResultInteger(result, int64_t(uintptr_t(SendMessageW(control->hwnd, LVM_SETIMAGELIST, WPARAM(which), LPARAM(list)))));
}
