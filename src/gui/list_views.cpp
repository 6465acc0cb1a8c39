// List views, tree views and status bars of script windows (see list_views.h).
#include "gui/list_views.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gui/list_view_options.h"

namespace {

constexpr int CellTextChars = 8191;  // the most of a cell the sort and LV_GetText read

// For each tree control, the handles of its live items, so that IsLiveTreeItem can check a handle
// without the control having to follow it. TrackTreeItem adds, TVN_DELETEITEMW removes, and
// ReleaseListControls drops a tree's whole set.
std::unordered_map<HWND, std::unordered_set<HTREEITEM>> g_treeItems;
std::unordered_set<HIMAGELIST> g_imageLists;

int ControlIndexOf(const GuiWindow& window, HWND hwnd) {
    for (size_t i = 0; i < window.controls.size(); ++i)
        if (window.controls[i].hwnd == hwnd) return int(i);
    return -1;
}

// Packs the kind into the low word of wParam and the control index into the high word: 'K' (0x4B)
// for control 2 gives 0x0002004B. The message is posted, not sent, so the notification returns to
// the control before the event is picked up.
void PostControlEvent(GuiWindow& window, int index, int kind, LPARAM info) {
    PostMessageW(window.hwnd, MsgGuiEvent, MAKEWPARAM(kind, index), info);
}

// Removes after adding, so a bit in both masks ends up off. Bits in neither mask stay as they
// were, and an unchanged style is not written back.
void ChangeStyle(HWND hwnd, DWORD add, DWORD remove) {
    const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    const DWORD changed = (style | add) & ~remove;
    if (changed != style) SetWindowLongW(hwnd, GWL_STYLE, LONG(changed));
}

// Collects all words into masks first and changes the control's styles after the loop. The masks
// start with the defaults, so single selection, full-row select and draggable headers hold even
// for an empty option text. control.listView must exist already, because NoSort and Count are
// stored there and not in the control's style.
void ApplyListViewOptions(GuiControlRec& control, const wchar_t* options) {
    HWND hwnd = control.hwnd;
    DWORD add = LVS_SINGLESEL, remove = 0, exAdd = LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP, exRemove = 0;
    bool editable = false;
    ListViewData& data = *control.listView;
    HIMAGELIST imageList = nullptr;
    OptionWord word;
    // A word turns its bits on or off; the last word about a bit wins.
    const auto choose = [](DWORD& on, DWORD& off, DWORD bits, bool wanted) {
        (wanted ? on : off) |= bits;
        (wanted ? off : on) &= ~bits;
    };
    const auto set = [&](DWORD bits, bool on) { choose(add, remove, bits, on); };
    const auto setEx = [&](DWORD bits, bool on) { choose(exAdd, exRemove, bits, on); };
    // The view type is a two-bit number, not a set of flags, so both bits must be settled at once.
    // Report (1) puts 1 in add and 2 in remove; a later List (3) puts 3 in add and leaves neither
    // bit in remove.
    const auto view = [&](DWORD type) {
        add = (add & ~DWORD(LVS_TYPEMASK)) | type;
        remove = (remove | LVS_TYPEMASK) & ~type;
    };
    for (const wchar_t* p = options; NextOptionWord(p, word);) {
        const wchar_t* rest = nullptr;
        size_t restLength = 0;
        if (OptionWordIs(word, L"Icon")) view(LVS_ICON);
        else if (OptionWordIs(word, L"IconSmall") || OptionWordIs(word, L"Small")) view(LVS_SMALLICON);
        else if (OptionWordIs(word, L"Report")) view(LVS_REPORT);
        else if (OptionWordIs(word, L"List")) view(LVS_LIST);
        else if (OptionWordIs(word, L"Tile")) view(LVS_ICON);  // tiles need a newer control; icons are closest
        else if (OptionWordIs(word, L"Hdr")) set(LVS_NOCOLUMNHEADER, !word.on);
        else if (OptionWordIs(word, L"NoSort")) data.noHeaderSort = word.on;
        else if (OptionWordIs(word, L"NoSortHdr")) {
            set(LVS_NOSORTHEADER, word.on);
            data.noHeaderSort = word.on;
        } else if (OptionWordIs(word, L"Grid")) setEx(LVS_EX_GRIDLINES, word.on);
        else if (OptionWordIs(word, L"Checked")) setEx(LVS_EX_CHECKBOXES, word.on);
        else if (OptionWordIs(word, L"Multi")) set(LVS_SINGLESEL, !word.on);
        else if (OptionWordIs(word, L"ReadOnly")) editable = !word.on;
        else if (OptionWordIs(word, L"Sort")) {
            set(LVS_SORTDESCENDING, false);
            set(LVS_SORTASCENDING, word.on);
        } else if (OptionWordIs(word, L"SortDesc")) {
            set(LVS_SORTASCENDING, false);
            set(LVS_SORTDESCENDING, word.on);
        } else if (OptionWordStarts(word, L"Count", rest, restLength) && restLength) {
            data.pendingItemCount = _wtoi(std::wstring(rest, restLength).c_str());
        } else if (OptionWordStarts(word, L"ImageList", rest, restLength) && restLength) {
            imageList = HIMAGELIST(uintptr_t(wcstoull(std::wstring(rest, restLength).c_str(), nullptr, 0)));
        } else if (OptionWordStarts(word, L"LV", rest, restLength) && restLength) {
            // Raw extended style bits: "LV0x1" sets grid lines, and "-LV0x20" takes back the
            // full-row select that is on by default.
            setEx(DWORD(wcstoul(std::wstring(rest, restLength).c_str(), nullptr, 0)), word.on);
        }
    }
    set(LVS_EDITLABELS, editable);
    ChangeStyle(hwnd, add, remove);
    const DWORD ex = DWORD(SendMessageW(hwnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    // A wParam of 0 makes the message replace every extended style, so the current bits are read
    // first and merged in.
    SendMessageW(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM((ex | exAdd) & ~exRemove));
    if (imageList && IsScriptImageList(imageList)) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(imageList, &cx, &cy);
        // The width of one image decides the role: where small icons are 16 pixels wide, a
        // 32-pixel list serves the icon view and a 16-pixel list the small icons.
        SendMessageW(hwnd, LVM_SETIMAGELIST, cx > GetSystemMetrics(SM_CXSMICON) ? LVSIL_NORMAL : LVSIL_SMALL,
                     LPARAM(imageList));
    }
}

// Unlike the list-view words, style bits named both with and without a minus sign end up off in
// either order, because ChangeStyle removes after adding. For ReadOnly and Checked the last word
// counts.
void ApplyTreeViewOptions(GuiControlRec& control, const wchar_t* options) {
    DWORD add = 0, remove = 0;
    bool editable = false, checkBoxes = false;
    HIMAGELIST imageList = nullptr;
    OptionWord word;
    for (const wchar_t* p = options; NextOptionWord(p, word);) {
        const wchar_t* rest = nullptr;
        size_t restLength = 0;
        DWORD bits = 0;
        if (OptionWordIs(word, L"Buttons")) bits = TVS_HASBUTTONS;
        else if (OptionWordIs(word, L"Lines")) bits = TVS_HASLINES | TVS_LINESATROOT;
        else if (OptionWordIs(word, L"ReadOnly")) editable = !word.on;
        else if (OptionWordIs(word, L"Checked")) checkBoxes = word.on;
        else if (OptionWordStarts(word, L"ImageList", rest, restLength) && restLength)
            imageList = HIMAGELIST(uintptr_t(wcstoull(std::wstring(rest, restLength).c_str(), nullptr, 0)));
        if (bits) (word.on ? add : remove) |= bits;
    }
    (editable ? add : remove) |= TVS_EDITLABELS;
    ChangeStyle(control.hwnd, add, remove);
    // Check boxes must be turned on after creation for the control to make their images.
    if (checkBoxes) ChangeStyle(control.hwnd, TVS_CHECKBOXES, 0);
    if (imageList && IsScriptImageList(imageList))
        SendMessageW(control.hwnd, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(imageList));
}

// Inserts one column per piece between delimiters, empty pieces included: with '|' as delimiter
// "Name||Size" gives three columns, the second untitled, and an empty text gives a single untitled
// column. The terminating null takes the same path as a delimiter, so the last piece is inserted
// before the loop ends.
void LoadHeaderColumns(GuiWindow& window, GuiControlRec& control, const wchar_t* text) {
    ListViewData& data = *control.listView;
    std::wstring title;
    for (const wchar_t* p = text;; ++p) {
        if (*p && *p != window.delimiter) {
            title += *p;
            continue;
        }
        // The settings array has a fixed size, so titles beyond the limit are dropped.
        if (data.columnCount >= MaxListViewColumns) break;
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_FMT;
        column.fmt = LVCFMT_LEFT;
        column.pszText = &title[0];
        const int at = int(SendMessageW(control.hwnd, LVM_INSERTCOLUMNW, WPARAM(data.columnCount), LPARAM(&column)));
        if (at >= 0) {
            // The count grows only after a successful insert, which keeps each settings slot lined
            // up with the column of the same index.
            data.columns[data.columnCount++] = ListViewColumn{};
            SendMessageW(control.hwnd, LVM_SETCOLUMNWIDTH, WPARAM(at), LVSCW_AUTOSIZE_USEHEADER);
        }
        title.clear();
        if (!*p) break;
    }
}

// ---- sorting ----

struct SortContext {
    // Either texts or keys is filled, depending on the column type. Both are indexed by a row's
    // position before the sort.
    std::vector<std::wstring> texts;
    std::vector<int64_t> keys;
    ListViewColumn column;
    bool ascending = true;
};

// The control passes the lParam of two rows, which SortListViewColumn has set to their positions
// before the sort. Integer keys are compared rather than subtracted, since the difference of two
// 64-bit values can overflow.
int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM contextParam) {
    const SortContext& context = *reinterpret_cast<const SortContext*>(contextParam);
    const size_t a = size_t(first), b = size_t(second);
    int order;
    if (context.column.type == ColumnType::Integer) {
        order = context.keys[a] < context.keys[b] ? -1 : context.keys[a] > context.keys[b] ? 1 : 0;
    } else {
        order = CompareCells(context.texts[a].c_str(), context.texts[b].c_str(), context.column);
    }
    // Reversal comes before the tie-break, so equal rows keep their order in a descending sort
    // too. Cells b, a, a in rows 0, 1, 2 give the order 1, 2, 0 ascending and 0, 1, 2 descending.
    if (!context.ascending) order = -order;
    // Equal cells keep their order, whatever the control's sort does with ties.
    if (order == 0) order = a < b ? -1 : a > b ? 1 : 0;
    return order;
}

// The buffer has one character beyond the limit for the terminator, and is then cut to the
// returned length, so an empty cell or a failed call gives an empty string.
std::wstring CellText(HWND list, int row, int column, int limit) {
    std::wstring buffer(size_t(limit) + 1, L'\0');
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = &buffer[0];
    item.cchTextMax = limit + 1;
    const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    buffer.resize(length > 0 ? size_t(std::min<LRESULT>(length, limit)) : 0);
    return buffer;
}

// ---- events ----

// A right button or click in a list view: the row under the pointer (from 1), or 0.
int RowOfActivation(const NMHDR& header) {
    const NMITEMACTIVATE& activate = reinterpret_cast<const NMITEMACTIVATE&>(header);
    return activate.iItem >= 0 ? activate.iItem + 1 : 0;
}

// A tree view's click notifications carry no item, so it is found by a hit test at the current
// pointer position. The result is null when no item is there.
HTREEITEM TreeItemAtCursor(HWND tree) {
    TVHITTESTINFO hit = {};
    GetCursorPos(&hit.pt);
    ScreenToClient(tree, &hit.pt);
    return HTREEITEM(SendMessageW(tree, TVM_HITTEST, 0, LPARAM(&hit)));
}

// Turns a notification into an event kind and a number, and posts both if the control has a label.
// The header sort and F2 editing happen even without a label. False is returned only for codes not
// listed here.
bool HandleListViewNotify(GuiWindow& window, int index, const NMHDR& header, LRESULT& result) {
    GuiControlRec& control = window.controls[size_t(index)];
    const bool reports = control.label != nullptr;
    const bool alt = (control.flags & GuiFlagAltSubmit) != 0;
    int kind = 0;
    LPARAM info = 0;
    switch (header.code) {
    case LVN_COLUMNCLICK: {
        const int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
        // The sort runs before the event is posted, so the label finds the rows already in their
        // new order. On a NoSort column the call changes nothing, yet the event is still reported.
        SortListViewColumn(control, column, true, 0);
        kind = 4;
        info = column + 1;
        break;
    }
    case NM_CLICK: kind = 1; info = RowOfActivation(header); break;
    case NM_DBLCLK: kind = 2; info = RowOfActivation(header); break;
    case NM_RCLICK: kind = 3; info = RowOfActivation(header); break;
    case LVN_BEGINLABELEDITW: kind = 'E'; info = reinterpret_cast<const NMLVDISPINFOW&>(header).item.iItem + 1; break;
    case LVN_ENDLABELEDITW: {
        const NMLVDISPINFOW& edit = reinterpret_cast<const NMLVDISPINFOW&>(header);
        kind = 'e';
        info = edit.item.iItem + 1;
        // This case returns by itself because the common end of the function sets result to 0,
        // which would reject the edit. pszText is null when the edit was cancelled.
        result = edit.item.pszText != nullptr;  // keep what was typed
        if (reports) PostControlEvent(window, index, kind, info);
        return true;
    }
    case LVN_BEGINDRAG: kind = 'D'; info = reinterpret_cast<const NMLISTVIEW&>(header).iItem + 1; break;
    case LVN_BEGINRDRAG: kind = 'd'; info = reinterpret_cast<const NMLISTVIEW&>(header).iItem + 1; break;
    case LVN_KEYDOWN: {
        const WORD key = reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey;
        if (key == VK_F2 && (GetWindowLongW(control.hwnd, GWL_STYLE) & LVS_EDITLABELS)) {
            const int focused = int(SendMessageW(control.hwnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
            if (focused >= 0) SendMessageW(control.hwnd, LVM_EDITLABELW, WPARAM(focused), 0);
        }
        kind = 'K';
        info = key;
        break;
    }
    case NM_SETFOCUS: kind = 'F'; break;
    case NM_KILLFOCUS: kind = 'f'; break;
    case NM_RELEASEDCAPTURE: kind = 'C'; break;
    case LVN_ITEMCHANGED:
        // Every state change of every row: only for scripts that ask for them.
        if (alt) {
            const NMLISTVIEW& change = reinterpret_cast<const NMLISTVIEW&>(header);
            kind = 'I';
            info = change.iItem + 1;
        }
        break;
    default:
        return false;
    }
    result = 0;
    // kind is still 0 for item changes the script did not ask for: they count as handled but post
    // nothing.
    if (kind && reports) PostControlEvent(window, index, kind, info);
    return true;
}

// Reports item handles where the list-view handler reports row numbers. result is cleared at the
// start, so the end of a label edit can set it and still share the common posting code.
bool HandleTreeViewNotify(GuiWindow& window, int index, const NMHDR& header, LRESULT& result) {
    GuiControlRec& control = window.controls[size_t(index)];
    const bool reports = control.label != nullptr;
    int kind = 0;
    LPARAM info = 0;
    result = 0;
    switch (header.code) {
    case TVN_DELETEITEMW: {
        auto found = g_treeItems.find(control.hwnd);
        // Looked up with find rather than [], because deletions can also arrive while the tree is
        // torn down and must not bring back a set that ReleaseListControls has erased.
        if (found != g_treeItems.end()) found->second.erase(reinterpret_cast<const NMTREEVIEWW&>(header).itemOld.hItem);
        return true;
    }
    case NM_CLICK: kind = 1; info = LPARAM(TreeItemAtCursor(control.hwnd)); break;
    case NM_DBLCLK: kind = 2; info = LPARAM(TreeItemAtCursor(control.hwnd)); break;
    case NM_RCLICK: kind = 3; info = LPARAM(TreeItemAtCursor(control.hwnd)); break;
    case TVN_SELCHANGEDW: kind = 'S'; info = LPARAM(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem); break;
    case TVN_ITEMEXPANDEDW: {
        const NMTREEVIEWW& change = reinterpret_cast<const NMTREEVIEWW&>(header);
        kind = change.action & TVE_EXPAND ? '+' : '-';
        info = LPARAM(change.itemNew.hItem);
        break;
    }
    case TVN_BEGINLABELEDITW: kind = 'E'; info = LPARAM(reinterpret_cast<const NMTVDISPINFOW&>(header).item.hItem); break;
    case TVN_ENDLABELEDITW: {
        const NMTVDISPINFOW& edit = reinterpret_cast<const NMTVDISPINFOW&>(header);
        kind = 'e';
        info = LPARAM(edit.item.hItem);
        result = edit.item.pszText != nullptr;
        break;
    }
    case TVN_BEGINDRAGW: kind = 'D'; info = LPARAM(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem); break;
    case TVN_BEGINRDRAGW: kind = 'd'; info = LPARAM(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem); break;
    case TVN_KEYDOWN: {
        const WORD key = reinterpret_cast<const NMTVKEYDOWN&>(header).wVKey;
        if (key == VK_F2 && (GetWindowLongW(control.hwnd, GWL_STYLE) & TVS_EDITLABELS)) {
            HTREEITEM selected = HTREEITEM(SendMessageW(control.hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
            if (selected) SendMessageW(control.hwnd, TVM_EDITLABELW, 0, LPARAM(selected));
        }
        kind = 'K';
        info = key;
        break;
    }
    case NM_SETFOCUS: kind = 'F'; break;
    case NM_KILLFOCUS: kind = 'f'; break;
    default:
        return false;
    }
    if (kind && reports) PostControlEvent(window, index, kind, info);
    return true;
}

bool HandleStatusBarNotify(GuiWindow& window, int index, const NMHDR& header, LRESULT& result) {
    const GuiControlRec& control = window.controls[size_t(index)];
    int kind = 0;
    switch (header.code) {
    case NM_CLICK: kind = 1; break;
    case NM_DBLCLK: kind = 2; break;
    case NM_RCLICK: kind = 3; break;
    default: return false;
    }
    result = 0;
    // The part clicked, from 1.
    const DWORD_PTR part = reinterpret_cast<const NMMOUSE&>(header).dwItemSpec;
    if (control.label) PostControlEvent(window, index, kind, LPARAM(part + 1));
    return true;
}

}  // namespace

void SetUpListControl(GuiWindow& window, int index, const wchar_t* options, const wchar_t* text) {
    GuiControlRec& control = window.controls[size_t(index)];
    switch (control.type) {
    case GuiControlType::ListView:
        // The record must be made first, since ApplyListViewOptions and LoadHeaderColumns both
        // dereference it. The control owns it until ReleaseListControls deletes it.
        control.listView = new ListViewData;
        ApplyListViewOptions(control, options ? options : L"");
        LoadHeaderColumns(window, control, text ? text : L"");
        window.defaultListView = index;
        break;
    case GuiControlType::TreeView:
        ApplyTreeViewOptions(control, options ? options : L"");
        g_treeItems[control.hwnd];
        window.defaultTreeView = index;
        break;
    default:
        break;
    }
}

// Finds the sender by its handle among the window's controls and hands over by type. An unknown
// sender or another control type gives false with result untouched.
bool HandleListNotify(GuiWindow& window, const NMHDR& header, LRESULT& result) {
    const int index = ControlIndexOf(window, header.hwndFrom);
    if (index < 0) return false;
    switch (window.controls[size_t(index)].type) {
    case GuiControlType::ListView: return HandleListViewNotify(window, index, header, result);
    case GuiControlType::TreeView: return HandleTreeViewNotify(window, index, header, result);
    case GuiControlType::StatusBar: return HandleStatusBarNotify(window, index, header, result);
    default: return false;
    }
}

// Must run while the control windows still exist, because the status bar is asked for its parts
// and icons. Records are nulled after deletion, so a second run finds none to free.
void ReleaseListControls(GuiWindow& window) {
    for (GuiControlRec& control : window.controls) {
        delete control.listView;
        control.listView = nullptr;
        if (control.type == GuiControlType::TreeView) g_treeItems.erase(control.hwnd);
        if (control.type == GuiControlType::StatusBar) {
            const int parts = int(SendMessageW(control.hwnd, SB_GETPARTS, 0, 0));
            for (int part = 0; part < parts; ++part)
                if (HICON icon = HICON(SendMessageW(control.hwnd, SB_GETICON, WPARAM(part), 0))) {
                    // The slot is emptied before the icon is destroyed, so the bar does not keep a
                    // dead handle.
                    SendMessageW(control.hwnd, SB_SETICON, WPARAM(part), 0);
                    DestroyIcon(icon);
                }
        }
    }
    window.defaultListView = window.defaultTreeView = -1;
}

// Copies the column's cells into a context, numbers the rows, and lets the control sort with
// CompareRows. Reading the cells once up front spares the comparison a message for each cell it
// looks at. The lParam of every row is overwritten.
void SortListViewColumn(GuiControlRec& control, int column, bool byHeaderClick, wchar_t direction) {
    if (!control.listView || column < 0 || column >= MaxListViewColumns) return;
    ListViewData& data = *control.listView;
    // The NoSort marks bind header clicks only; a sort asked for in another way goes ahead.
    if (byHeaderClick && (data.noHeaderSort || data.columns[column].noSort)) return;
    const int rows = int(SendMessageW(control.hwnd, LVM_GETITEMCOUNT, 0, 0));
    // With fewer than two rows the last sort is not recorded either, so such a click does not flip
    // the direction of the next one.
    if (rows < 2) return;
    SortContext context;
    context.column = data.columns[column];
    // Must be asked before the last-sort fields are updated below, as a repeated click is
    // recognised by them.
    context.ascending = SortAscending(data, column, direction);
    const int limit = context.column.caseMode == ColumnCase::Logical ? CellTextChars / 2 : CellTextChars;
    context.texts.reserve(size_t(rows));
    if (context.column.type == ColumnType::Integer) context.keys.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        std::wstring text = CellText(control.hwnd, row, column, limit);
        if (context.column.type == ColumnType::Integer) context.keys.push_back(IntegerSortKey(text.c_str()));
        else context.texts.push_back(std::move(text));
        // Each row's key is its position now; the comparison looks its cell up by it.
        LVITEMW item = {};
        // The numbering is renewed for every sort, because the previous sort moved the numbers
        // with their rows: three rows may hold 2, 0, 1 and must hold 0, 1, 2 again to match the
        // freshly filled context.
        item.mask = LVIF_PARAM;
        item.iItem = row;
        item.lParam = row;
        SendMessageW(control.hwnd, LVM_SETITEMW, 0, LPARAM(&item));
    }
    SendMessageW(control.hwnd, LVM_SORTITEMS, WPARAM(&context), LPARAM(CompareRows));
    data.lastSortColumn = column;
    data.lastSortAscending = context.ascending;
}

HWND StatusBarOf(const GuiWindow& window) {
    for (const GuiControlRec& control : window.controls)
        if (control.type == GuiControlType::StatusBar) return control.hwnd;
    return nullptr;
}

// Any type other than ListView is stored as the default tree view, so callers must pass only
// ListView or TreeView.
bool ChooseDefaultListControl(GuiWindow& window, int control, GuiControlType type) {
    if (control < 0 || size_t(control) >= window.controls.size() || window.controls[size_t(control)].type != type)
        return false;
    (type == GuiControlType::ListView ? window.defaultListView : window.defaultTreeView) = control;
    return true;
}

// Checks membership without touching the item or adding a set for an unknown tree. A null item is
// never live.
bool IsLiveTreeItem(HWND tree, HTREEITEM item) {
    auto found = g_treeItems.find(tree);
    return item && found != g_treeItems.end() && found->second.count(item) != 0;
}

void TrackTreeItem(HWND tree, HTREEITEM item) {
    if (item) g_treeItems[tree].insert(item);
}

bool IsScriptImageList(HIMAGELIST list) { return list && g_imageLists.count(list) != 0; }

// The image-list register belongs here with the other handles the script may pass; the
// IL_ functions add and remove entries.
void RegisterScriptImageList(HIMAGELIST list, bool add) {
    if (add) g_imageLists.insert(list);
    else g_imageLists.erase(list);
}
