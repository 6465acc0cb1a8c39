// Tab controls and their pages: controls added while a page is current belong to it and are
// shown only while that page is selected.
#include <windows.h>

#include <commctrl.h>

#include <cwchar>
#include <cwctype>
#include <string>

#include "base/messages.h"
#include "core/error_report.h"
#include "gui/gui_windows.h"

namespace {

// Decides which controls are visible as tab pages change, and which page newly added controls
// join. GuiSelectTab sets the current tab control and page, GuiShowTabPages shows or hides the
// members of one tab control, and GuiTabPageKey changes the page from the keyboard. A tab control
// is known by a number kept in its own tabPage field; for the other controls tabControl holds that
// number and tabPage the page's position from 0. GuiTabControlIndex turns the number into a
// position in window.controls, and the selected page is read from the control itself rather than
// stored.
std::wstring TabText(HWND tab, int page) {
    wchar_t text[256] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 255;
    SendMessageW(tab, TCM_GETITEMW, WPARAM(page), LPARAM(&item));
    return text;
}

bool IsWholeNumber(const wchar_t* text) {
    if (!*text) return false;
    for (const wchar_t* p = text; *p; ++p)
        if (!iswdigit(*p)) return false;
    return true;
}

}  // namespace

int GuiTabControlIndex(GuiWindow& window, int tabNumber) {
    for (size_t i = 0; i < window.controls.size(); ++i) {
        const GuiControlRec& control = window.controls[i];
        if (control.type == GuiControlType::Tab && control.tabPage == tabNumber) return int(i);
    }
    return -1;
}

bool GuiTabDisplayArea(GuiWindow& window, int tabNumber, RECT& area) {
    const int index = GuiTabControlIndex(window, tabNumber);
    if (index < 0) return false;
    HWND tab = window.controls[size_t(index)].hwnd;
    GetWindowRect(tab, &area);
    // The rectangle must be in the window's client coordinates for the caller; TCM_ADJUSTRECT with
    // FALSE then cuts the tab row and borders off it, leaving the area for the page.
    MapWindowPoints(nullptr, window.hwnd, reinterpret_cast<POINT*>(&area), 2);
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, LPARAM(&area));
    return true;
}

void GuiShowTabPages(GuiWindow& window, int tabNumber) {
    const int index = GuiTabControlIndex(window, tabNumber);
    if (index < 0) return;
    HWND tab = window.controls[size_t(index)].hwnd;
    const int selected = int(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
    // The style bit is read instead of calling IsWindowVisible, which is also false while the
    // parent window is hidden, as it is when GuiWindowShow arranges the pages before the first
    // show.
    const bool tabShown = (GetWindowLongW(tab, GWL_STYLE) & WS_VISIBLE) != 0;
    HWND focus = GetFocus();
    bool focusHidden = false;
    for (GuiControlRec& control : window.controls) {
        // A control the script has hidden is passed over, so that returning to its page does not
        // bring it back.
        if (control.tabControl != tabNumber || control.hiddenByScript) continue;
        const bool show = tabShown && control.tabPage == selected;
        if (!show && (focus == control.hwnd || IsChild(control.hwnd, focus))) focusHidden = true;
        ShowWindow(control.hwnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
    // Focus on a control that went away would leave the keyboard nowhere.
    if (focusHidden) SetFocus(tab);
    InvalidateRect(window.hwnd, nullptr, TRUE);
}

void GuiShowAllTabPages(GuiWindow& window) {
    for (const GuiControlRec& control : window.controls)
        if (control.type == GuiControlType::Tab) GuiShowTabPages(window, control.tabPage);
}

bool GuiControlOnHiddenPage(GuiWindow& window, const GuiControlRec& control) {
    if (control.tabControl == GuiNoTab) return false;
    const int index = GuiTabControlIndex(window, control.tabControl);
    if (index < 0) return false;
    HWND tab = window.controls[size_t(index)].hwnd;
    return int(SendMessageW(tab, TCM_GETCURSEL, 0, 0)) != control.tabPage ||
           !(GetWindowLongW(tab, GWL_STYLE) & WS_VISIBLE);
}

ExecResult GuiSelectTab(ScriptLine* line, GuiWindow& window, const wchar_t* page, const wchar_t* tabControl,
                        const wchar_t* exact) {
    const uint8_t oldControl = window.currentTabControl, oldPage = window.currentTabPage;
    if (!*page && !*tabControl) {
        window.currentTabControl = GuiNoTab;
        if (oldControl != GuiNoTab) window.firstInTab = true;
        return ExecResult::Ok;
    }
    int tabNumber = window.currentTabControl;
    if (*tabControl) {
        const long number = wcstol(tabControl, nullptr, 10);
        if (number < 1 || number > 255) return ReportThreadError(line, Msg::Param3Invalid);
        tabNumber = int(number - 1);
    } else if (tabNumber == GuiNoTab) {
        tabNumber = window.tabControlCount - 1;  // the last tab control created
    }
    int pageIndex = 0;
    if (*page) {
        // A page made of digits is a position counted from 1, unless "Exact" asks for it as a
        // name; "2" then looks for a tab labelled 2.
        if (IsWholeNumber(page) && _wcsicmp(exact, L"Exact") != 0) {
            const long number = wcstol(page, nullptr, 10);
            if (number < 1 || number > 256) return ReportThreadError(line, Msg::Param2Invalid);
            pageIndex = int(number - 1);
        } else {
            const int index = tabNumber >= 0 ? GuiTabControlIndex(window, tabNumber) : -1;
            pageIndex = -1;
            if (index >= 0) {
                HWND tab = window.controls[size_t(index)].hwnd;
                const int count = int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
                // Without "Exact" the beginning of a label is enough and case does not matter:
                // "set" finds "Settings". The first match from the left wins.
                const bool wantExact = !_wcsicmp(exact, L"Exact");
                const size_t length = wcslen(page);
                for (int i = 0; i < count && pageIndex < 0; ++i) {
                    const std::wstring text = TabText(tab, i);
                    if (wantExact ? !_wcsicmp(text.c_str(), page) : !_wcsnicmp(text.c_str(), page, length)) pageIndex = i;
                }
            }
            if (pageIndex < 0) return ReportThreadError(line, Msg::GuiTabNameMissing);
        }
    }
    if (tabNumber < 0) tabNumber = 0;
    window.currentTabControl = uint8_t(tabNumber);
    window.currentTabPage = uint8_t(pageIndex > 255 ? 255 : pageIndex);
    // firstInTab is set when the tab control or page really changes; selecting the current page
    // again leaves it alone.
    if (window.currentTabControl != oldControl || window.currentTabPage != oldPage) window.firstInTab = true;
    return ExecResult::Ok;
}

bool GuiTabPageKey(GuiWindow& window, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || !(GetKeyState(VK_CONTROL) & 0x8000)) return false;
    int step = 0;
    if (msg.wParam == VK_TAB) step = (GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1;
    else if (msg.wParam == VK_NEXT) step = 1;
    else if (msg.wParam == VK_PRIOR) step = -1;
    if (!step) return false;
    // The tab control holding the focused control, the focused tab control, or the first.
    int index = -1;
    HWND focus = GetFocus();
    for (size_t i = 0; i < window.controls.size() && index < 0; ++i) {
        const GuiControlRec& control = window.controls[i];
        if (control.hwnd != focus && !IsChild(control.hwnd, focus)) continue;
        if (control.type == GuiControlType::Tab) index = int(i);
        else if (control.tabControl != GuiNoTab) index = GuiTabControlIndex(window, control.tabControl);
    }
    for (size_t i = 0; i < window.controls.size() && index < 0; ++i)
        if (window.controls[i].type == GuiControlType::Tab) index = int(i);
    if (index < 0) return false;
    GuiControlRec& tab = window.controls[size_t(index)];
    const int count = int(SendMessageW(tab.hwnd, TCM_GETITEMCOUNT, 0, 0));
    if (count <= 0) return false;
    // Adding count before the remainder lets both directions wrap: with 3 pages, going back from
    // page 0 gives (0 - 1 + 3) % 3 = 2, and going on from page 2 gives (2 + 1 + 3) % 3 = 0.
    const int page = (int(SendMessageW(tab.hwnd, TCM_GETCURSEL, 0, 0)) + step + count) % count;
    SendMessageW(tab.hwnd, TCM_SETCURSEL, WPARAM(page), 0);
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the pages are switched and the event is posted here
    // instead of through GuiControlNotify.
    GuiShowTabPages(window, tab.tabPage);
    if (tab.label || (tab.flags & GuiFlagCancel))
        PostMessageW(window.hwnd, MsgGuiEvent, MAKEWPARAM(1, index), 0);
    return true;
}
