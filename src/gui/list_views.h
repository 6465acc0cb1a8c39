#pragma once
// The list-view, tree-view and status-bar controls of script windows, beyond what every
// control has: their option words at creation, their private records, the column sort,
// their notifications (which become GUI events with their own A_GuiEvent letters), and the
// release of what they own when their window goes. The LV_, TV_, IL_ and SB_ functions that
// scripts call are in gui/list_functions.h.
#include <windows.h>

#include <commctrl.h>

#include "gui/gui_windows.h"

// A ListView, TreeView or StatusBar was just added as control `index`: applies the option
// words of its type, makes its private record, loads the columns named in `text` (split by
// the window's delimiter) and makes it the window's default list or tree view.
void SetUpListControl(GuiWindow& window, int index, const wchar_t* options, const wchar_t* text);

// A WM_NOTIFY of the window: true when it came from one of these controls, with the
// window procedure's answer in `result`.
bool HandleListNotify(GuiWindow& window, const NMHDR& header, LRESULT& result);

// The window is being destroyed: frees the private records and the status bar's icons.
void ReleaseListControls(GuiWindow& window);

// Sorts the rows by `column` (from 0): `direction` 'A' ascending, 'D' descending, 0 for
// the header-click rules. A header click does nothing on a column or list marked NoSort.
void SortListViewColumn(GuiControlRec& control, int column, bool byHeaderClick, wchar_t direction);

// The window's status bar, or none.
HWND StatusBarOf(const GuiWindow& window);

// "Gui, ListView" and "Gui, TreeView": the control becomes the default when it has that
// type; false otherwise.
bool ChooseDefaultListControl(GuiWindow& window, int control, GuiControlType type);

// Tree-view item handles the script may pass: those the control made and has not deleted.
bool IsLiveTreeItem(HWND tree, HTREEITEM item);
void TrackTreeItem(HWND tree, HTREEITEM item);

// Image lists made by IL_Create and not destroyed (only these are handed to controls).
bool IsScriptImageList(HIMAGELIST list);
void RegisterScriptImageList(HIMAGELIST list, bool add);
