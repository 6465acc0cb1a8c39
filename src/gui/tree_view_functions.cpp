// The TV_ functions: items of the default window's default tree view. Item handles come
// from the script, so each is checked against the items the control made and has not
// deleted before it is handed to the control.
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

// The longest item text TV_GetText can return, terminator not counted; its buffer holds one
// character more.
constexpr int ItemTextChars = 8191;

// The stored index is checked against the control list and the control's type is checked as well,
// so a negative index, one past the end or one that names another kind of control gives null
// instead of a wrong window.
HWND DefaultTreeView() {
    GuiWindow* window = GuiWindowAt(CurrentThread().DefaultGuiNumber);
    if (!window) return nullptr;
    const int index = window->defaultTreeView;
    if (index < 0 || size_t(index) >= window->controls.size()) return nullptr;
    const GuiControlRec& control = window->controls[size_t(index)];
    return control.type == GuiControlType::TreeView ? control.hwnd : nullptr;
}

// A missing parameter gives the same null handle as an explicit 0. Nothing is validated here: the
// callers decide what null means and pass other handles to IsLiveTreeItem before the control sees
// them.
HTREEITEM ItemParam(ExprToken* params[], int paramCount, int index) {
    return index < paramCount ? HTREEITEM(uintptr_t(TokenToInteger(*params[index]))) : nullptr;
}

// A null handle becomes 0, the same value the functions return on failure. ItemParam reverses this
// conversion.
void ResultItem(ExprToken& result, HTREEITEM item) { ResultInteger(result, int64_t(uintptr_t(item))); }

HTREEITEM Next(HWND tree, HTREEITEM item, UINT relation) {
    return HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, relation, LPARAM(item)));
}

// Callers that look for one bit mask the answer again and so do not depend on the control
// returning only the requested bits.
UINT ItemState(HWND tree, HTREEITEM item, UINT mask) {
    return UINT(SendMessageW(tree, TVM_GETITEMSTATE, WPARAM(item), LPARAM(mask)));
}

// The state image index starts at bit 12. With check boxes, image 1 is the empty box and 2 the
// ticked one, so a state of 0x2000 gives 2 and counts as checked; 0, no state image, does not.
bool IsChecked(HWND tree, HTREEITEM item) { return (ItemState(tree, item, TVIS_STATEIMAGEMASK) >> 12) == 2; }

// The item after `item` in display order, expanded or not: its first child, else its next
// sibling, else the next sibling of the nearest ancestor that has one.
HTREEITEM NextInFullOrder(HWND tree, HTREEITEM item) {
    // Null starts the walk at the first root item, so a loop can begin without an item.
    if (!item) return Next(tree, nullptr, TVGN_ROOT);
    if (HTREEITEM child = Next(tree, item, TVGN_CHILD)) return child;
    // The climb starts at the item itself, so its own sibling is tried before its parent's. If A
    // holds A1 and A2 and is followed by B, A2 has no next sibling, the loop moves up to A and
    // returns B.
    for (HTREEITEM at = item; at; at = Next(tree, at, TVGN_PARENT))
        if (HTREEITEM sibling = Next(tree, at, TVGN_NEXT)) return sibling;
    // No ancestor has a next sibling: this was the last item, and the callers' loops end.
    return nullptr;
}

// Unset touches nothing, so the item keeps its present state. Off sets only stateMask, which tells
// the control to clear the bit; On sets the bit in both fields.
void AddState(TVITEMW& item, OptionState state, UINT bit) {
    if (state == OptionState::Unset) return;
    item.mask |= TVIF_STATE;
    item.stateMask |= bit;
    if (state == OptionState::On) item.state |= bit;
}

// "Vis", then "Vis" followed by "First", then "Select"; false when the selection was refused.
bool ShowAndSelect(HWND tree, HTREEITEM item, const TreeOptions& options) {
    if (options.vis) SendMessageW(tree, TVM_ENSUREVISIBLE, 0, LPARAM(item));
    if (options.visFirst) SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, LPARAM(item));
    // Both Off and Unset leave the current selection alone and count as success.
    if (options.select == OptionState::On) return SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item)) != 0;
    return true;
}

// The stateMask covers only the state image, so bold and expanded survive. A checked item gets
// image index 2, which INDEXTOSTATEIMAGEMASK shifts to 0x2000.
void SetCheck(HWND tree, HTREEITEM item, bool checked) {
    TVITEMW state = {};
    state.mask = TVIF_STATE | TVIF_HANDLE;
    state.hItem = item;
    state.stateMask = TVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    SendMessageW(tree, TVM_SETITEMW, 0, LPARAM(&state));
}

}  // namespace

// One body serves three functions, told apart by the letter after "TV_". The result is set to 0
// first, so each early return reports failure.
void BuiltInTvAddModifyDelete(ExprToken& result, ExprToken* params[], int paramCount) {
    const wchar_t which = AsciiUpper(CalledName(result)[3]);
    ResultInteger(result, 0);
    HWND tree = DefaultTreeView();
    if (!tree) return;
    // Separate buffers keep the options text and the item name from overwriting each other when
    // both parameters are numbers.
    wchar_t number[NumberTextChars];
    wchar_t nameNumber[NumberTextChars];

    if (which == L'D') {
        HTREEITEM item = ItemParam(params, paramCount, 0);
        // An omitted or zero item means the whole tree, so a nonzero handle that is no longer live
        // has to stop here and not be treated as null.
        if (item && !IsLiveTreeItem(tree, item)) return;
        ResultInteger(result, SendMessageW(tree, TVM_DELETEITEM, 0, LPARAM(item ? item : TVI_ROOT)) ? 1 : 0);
        return;
    }

    if (which == L'A') {
        HTREEITEM parent = ItemParam(params, paramCount, 1);
        // Null means the top level; a dead parent handle is refused and the item is not added at
        // the root.
        if (parent && !IsLiveTreeItem(tree, parent)) return;
        const TreeOptions options = ParseTreeOptions(ParamText(params, paramCount, 2, number));
        std::wstring name = ParamText(params, paramCount, 0, nameNumber);
        TVINSERTSTRUCTW insert = {};
        insert.hParent = parent ? parent : TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        // First wins over Sort, and Sort over an item to follow; with none of them the item goes
        // last.
        if (options.first) insert.hInsertAfter = TVI_FIRST;
        else if (options.sort) insert.hInsertAfter = TVI_SORT;
        else if (options.after) {
            // For a top-level item TVGN_PARENT gives null, which equals a null `parent`, so the
            // test also works at the root.
            HTREEITEM after = HTREEITEM(uintptr_t(options.after));
            // Only a sibling under the same parent can be the item to follow.
            if (IsLiveTreeItem(tree, after) && Next(tree, after, TVGN_PARENT) == parent) insert.hInsertAfter = after;
        }
        TVITEMW& item = insert.item;
        item.mask = TVIF_TEXT;
        // The structure wants a writable pointer, hence the local string, which must live until
        // the insert message returns.
        item.pszText = &name[0];
        AddState(item, options.bold, TVIS_BOLD);
        if (options.expand == OptionState::On) AddState(item, OptionState::On, TVIS_EXPANDED);
        if (options.icon >= 0) {
            item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            // Both images are set so that the icon stays the same while the item is selected.
            item.iImage = item.iSelectedImage = options.icon;
        }
        HTREEITEM added = HTREEITEM(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&insert)));
        if (!added) return;
        // Later calls accept only handles that IsLiveTreeItem knows, so the new item must be
        // recorded before its handle reaches the script.
        TrackTreeItem(tree, added);
        if (options.check != OptionState::Unset) SetCheck(tree, added, options.check == OptionState::On);
        (void)ShowAndSelect(tree, added, options);
        // The handle is returned even when the selection was refused, because the item exists by
        // now.
        return ResultItem(result, added);
    }

    // TV_Modify
    HTREEITEM item = ItemParam(params, paramCount, 0);
    if (!IsLiveTreeItem(tree, item)) return;
    // An item alone means "select it"; as soon as a second parameter is present, even a blank one,
    // the options decide.
    if (paramCount == 1) {
        if (SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item))) ResultItem(result, item);
        return;
    }
    const TreeOptions options = ParseTreeOptions(ParamText(params, paramCount, 1, number));
    bool ok = true;
    TVITEMW change = {};
    change.hItem = item;
    std::wstring name;
    // A third parameter replaces the text even when it is empty; without it TVIF_TEXT stays unset
    // and the old text remains.
    if (paramCount >= 3) {
        name = ParamText(params, paramCount, 2, nameNumber);
        change.mask |= TVIF_TEXT;
        change.pszText = &name[0];
    }
    AddState(change, options.bold, TVIS_BOLD);
    if (options.check != OptionState::Unset) {
        change.mask |= TVIF_STATE;
        change.stateMask |= TVIS_STATEIMAGEMASK;
        change.state |= INDEXTOSTATEIMAGEMASK(options.check == OptionState::On ? 2 : 1);
    }
    if (options.icon >= 0) {
        change.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        change.iImage = change.iSelectedImage = options.icon;
    }
    // TVIF_HANDLE is added only here, so a zero mask still means that there is nothing to change
    // and no message is sent.
    if (change.mask) {
        change.mask |= TVIF_HANDLE;
        if (!SendMessageW(tree, TVM_SETITEMW, 0, LPARAM(&change))) ok = false;
    }
    // A refused expand or collapse makes the result 0, but the changes already made stay and the
    // remaining steps still run.
    if (options.expand != OptionState::Unset &&
        !SendMessageW(tree, TVM_EXPAND, options.expand == OptionState::On ? TVE_EXPAND : TVE_COLLAPSE, LPARAM(item)))
        ok = false;
    if (options.sort) SendMessageW(tree, TVM_SORTCHILDREN, 0, LPARAM(item));
    if (!ShowAndSelect(tree, item, options)) ok = false;
    if (ok) ResultItem(result, item);
}

void BuiltInTvNavigate(ExprToken& result, ExprToken* params[], int paramCount) {
    // The called name must have at least six characters; "TV_GetNext" leaves "Next".
    const wchar_t* name = CalledName(result) + 6;  // after "TV_Get"
    const std::wstring what(name);
    ResultInteger(result, 0);
    HWND tree = DefaultTreeView();
    if (!tree) return;
    const auto is = [&](const wchar_t* word) { return _wcsicmp(what.c_str(), word) == 0; };
    // Count and Selection are answered before any parameter is read, as they need none.
    if (is(L"Count")) return ResultInteger(result, SendMessageW(tree, TVM_GETCOUNT, 0, 0));
    if (is(L"Selection")) return ResultItem(result, Next(tree, nullptr, TVGN_CARET));
    HTREEITEM item = ItemParam(params, paramCount, 0);
    // A null item passes: Parent and Prev then give 0, while Child and Next give the first root
    // item.
    if (item && !IsLiveTreeItem(tree, item)) return;
    if (is(L"Parent")) return ResultItem(result, item ? Next(tree, item, TVGN_PARENT) : nullptr);
    if (is(L"Prev")) return ResultItem(result, item ? Next(tree, item, TVGN_PREVIOUS) : nullptr);
    if (is(L"Child")) return ResultItem(result, item ? Next(tree, item, TVGN_CHILD) : Next(tree, nullptr, TVGN_ROOT));
    // TV_GetNext
    if (paramCount < 2) return ResultItem(result, item ? Next(tree, item, TVGN_NEXT) : Next(tree, nullptr, TVGN_ROOT));
    wchar_t number[NumberTextChars];
    const wchar_t* kind = ParamText(params, paramCount, 1, number);
    while (IsBlank(*kind)) ++kind;
    // Only the first nonblank letter counts, so "Full" and "f" ask for the same thing. A letter
    // other than F or C leaves the result at 0.
    const wchar_t letter = AsciiUpper(*kind);
    if (letter == L'F') return ResultItem(result, NextInFullOrder(tree, item));
    if (letter != L'C') return;
    // The search begins after `item`, so feeding each result back in visits every checked item
    // once and then ends with 0.
    for (HTREEITEM at = NextInFullOrder(tree, item); at; at = NextInFullOrder(tree, at))
        if (IsChecked(tree, at)) return ResultItem(result, at);
}

void BuiltInTvGet(ExprToken& result, ExprToken* params[], int paramCount) {
    // In "TV_GetText" index 6 is the "T"; in "TV_Get" it is the terminator.
    const bool isText = AsciiUpper(CalledName(result)[6]) == L'T';
    ResultInteger(result, 0);
    HWND tree = DefaultTreeView();
    if (isText) {
        if (paramCount < 2 || params[0]->Symbol != TokVar) return;
        ScriptVar& output = *params[0]->Var;
        HTREEITEM item = ItemParam(params, paramCount, 1);
        std::wstring buffer(size_t(ItemTextChars) + 1, L'\0');
        bool ok = false;
        if (tree && IsLiveTreeItem(tree, item)) {
            TVITEMW get = {};
            get.mask = TVIF_TEXT | TVIF_HANDLE;
            get.hItem = item;
            get.pszText = &buffer[0];
            get.cchTextMax = ItemTextChars + 1;
            ok = SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&get)) != 0;
        }
        // Forces an end for wcslen, even if the control filled the whole buffer.
        buffer[size_t(ItemTextChars)] = L'\0';
        // After a failure the buffer is emptied, so the output variable is cleared and does not
        // keep its old text.
        buffer.resize(ok ? wcslen(buffer.c_str()) : 0);
        if (output.AssignText(buffer.c_str(), ptrdiff_t(buffer.size())) != ExecResult::Ok) return;
        if (ok) ResultItem(result, item);
        return;
    }
    HTREEITEM item = ItemParam(params, paramCount, 0);
    if (!tree || !IsLiveTreeItem(tree, item)) return;
    wchar_t number[NumberTextChars];
    const wchar_t* attribute = ParamText(params, paramCount, 1, number);
    while (IsBlank(*attribute)) ++attribute;
    bool holds = false;
    switch (AsciiUpper(*attribute)) {
    case L'B': holds = (ItemState(tree, item, TVIS_BOLD) & TVIS_BOLD) != 0; break;
    case L'E': holds = (ItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; break;
    case L'C': holds = IsChecked(tree, item); break;
    default: break;  // no other state is defined: never held
    }
    if (holds) ResultItem(result, item);
}
