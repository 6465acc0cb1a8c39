// Adding a control to a script window: its option words and the automatic layout that
// places it below, beside or within a section of the controls before it.
#include <windows.h>

#include <commctrl.h>

#include <cwchar>
#include <cwctype>

#include "base/messages.h"
#include "base/parse_color.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "gui/gui_windows.h"
#include "gui/list_views.h"
#include "names/labels.h"
#include "names/scopes.h"
#include "values/script_var.h"

namespace {

// Ties a control's name in the script to its type and window class. The class goes to
// CreateWindowExW, except for a StatusBar, which CreateStatusWindowW makes.
struct TypeRow {
    const wchar_t* Name;
    GuiControlType Type;
    const wchar_t* Class;
};
// Several names may lead to one type: DDL and DropDownList, Pic and Picture, Tab and Tab2.
// GuiAddControl compares them without regard to case.
const TypeRow Types[] = {
    {L"Text", GuiControlType::Text, L"static"},
    {L"Pic", GuiControlType::Picture, L"static"},
    {L"Picture", GuiControlType::Picture, L"static"},
    {L"GroupBox", GuiControlType::GroupBox, L"button"},
    {L"Button", GuiControlType::Button, L"button"},
    {L"Checkbox", GuiControlType::CheckBox, L"button"},
    {L"Radio", GuiControlType::Radio, L"button"},
    {L"DDL", GuiControlType::DropDownList, L"Combobox"},
    {L"DropDownList", GuiControlType::DropDownList, L"Combobox"},
    {L"ComboBox", GuiControlType::ComboBox, L"Combobox"},
    {L"ListBox", GuiControlType::ListBox, L"Listbox"},
    {L"ListView", GuiControlType::ListView, WC_LISTVIEWW},
    {L"TreeView", GuiControlType::TreeView, WC_TREEVIEWW},
    {L"Edit", GuiControlType::Edit, L"edit"},
    {L"DateTime", GuiControlType::DateTime, DATETIMEPICK_CLASSW},
    {L"MonthCal", GuiControlType::MonthCal, MONTHCAL_CLASSW},
    {L"Hotkey", GuiControlType::Hotkey, HOTKEY_CLASSW},
    {L"UpDown", GuiControlType::UpDown, UPDOWN_CLASSW},
    {L"Slider", GuiControlType::Slider, TRACKBAR_CLASSW},
    {L"Progress", GuiControlType::Progress, PROGRESS_CLASSW},
    {L"Tab", GuiControlType::Tab, WC_TABCONTROLW},
    {L"Tab2", GuiControlType::Tab, WC_TABCONTROLW},
    {L"StatusBar", GuiControlType::StatusBar, STATUSCLASSNAMEW},
};

bool StartsWithI(const wchar_t* text, const wchar_t* prefix) { return !_wcsnicmp(text, prefix, wcslen(prefix)); }

// Where a coordinate is measured from: the client area's origin, the far or the near edge of the
// previous control, the margin, or the origin of the current section. Unset leaves the choice to
// GuiAddControl.
enum class Axis { Unset, Absolute, AfterPrev, AtPrev, Margin, Section };
struct Coordinate {
    Axis Kind = Axis::Unset;
    int Value = 0;
};

// Reads what follows the X or Y of an option. "+10" is 10 past the previous control, "p-5" is 5
// before its near edge, "m" is the margin with offset 0, "s+20" is 20 into the section, and "30"
// is absolute. A missing number counts as 0, since wcstol then finds no digits.
Coordinate ParseCoordinate(const wchar_t* rest) {
    Coordinate c;
    if (*rest == L'+' || (*rest == L'-' && false)) {
        c.Kind = Axis::AfterPrev;
        c.Value = int(wcstol(rest, nullptr, 10));
    } else if (*rest == L'p' || *rest == L'P') {
        c.Kind = Axis::AtPrev;
        c.Value = int(wcstol(rest + 1, nullptr, 10));
    } else if (*rest == L'm' || *rest == L'M') {
        c.Kind = Axis::Margin;
        c.Value = int(wcstol(rest + 1, nullptr, 10));
    } else if (*rest == L's' || *rest == L'S') {
        c.Kind = Axis::Section;
        c.Value = int(wcstol(rest + 1, nullptr, 10));
    } else {
        c.Kind = Axis::Absolute;
        c.Value = int(wcstol(rest, nullptr, 10));
    }
    return c;
}

// What Parse gathers from the option words. Many defaults are markers for "not given", so that
// GuiAddControl can tell a missing option from one set to zero and GuiControlOptions can leave a
// setting alone.
struct Options {
    // Added and removed style bits are gathered apart and applied as (style | Style) &
    // ~StyleRemove, so a bit found in both ends up removed.
    DWORD Style = 0, StyleRemove = 0, ExStyle = 0;
    Coordinate X, Y;
    int W = INT32_MIN, H = INT32_MIN;  // INT32_MIN: not given
    // Set when W or H is an offset from the previous control's size instead of a size.
    bool WP = false, HP = false;
    // A height in text rows, fractions allowed; it is used when no H was given.
    double Rows = 0;
    bool Section = false;
    int Checked = 0;  // 0 none given, 1 checked, 2 gray
    int Choose = 0;
    bool AltSubmit = false, Default = false, Cancel = false, Multi = false, Password = false, Hidden = false;
    wchar_t PasswordChar = L'*';
    int Limit = -1;
    // Lies above the 24 bits of a COLORREF's red, green and blue, so it can mark that no colour
    // was chosen.
    COLORREF Color = 0xFF000000;
    // Points into a string of the `words` vector that Parse fills, so that vector must live as
    // long as these options are used.
    const wchar_t* VarName = nullptr;
    size_t VarLength = 0;
    std::wstring Label, HwndVar;
    bool LabelGiven = false;
    int RangeMin = 0, RangeMax = 100;
    bool RangeGiven = false, Vertical = false;
    int IconNumber = 0;  // a picture's icon in an executable or library
    std::wstring ChooseText;  // DateTime and MonthCal: a time stamp, a date range or "None"
    int TickInterval = -1, LineSize = -1, PageSize = -1, Thickness = -1;
    bool Invert = false, NoTicks = false, ToolTip = false, Horizontal = false, Wrap = false;
    int Theme = -1;  // -1 the window's setting, 0 without visual styles, 1 with
    int Background = -1;  // -1 not given, 0 the window's ("+Background"), 1 the system's, 2 transparent
    bool ColorGiven = false;
    std::wstring Buddy1, Buddy2;  // a Slider's buddies: controls named by variable or text
};

// Splits the text at blanks and tabs and applies the words in order, so a later word overrides an
// earlier one for plain values. A '+' or '-' before a non-digit is taken off first and sets or
// clears the option. Several words are accepted for particular control types, which is why the
// type must be known beforehand.
void Parse(const wchar_t* text, GuiControlType type, Options& o, std::vector<std::wstring>& words) {
    for (const wchar_t* p = text; *p;) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (!*p) break;
        bool set = true;
        if (*p == L'+' && !iswdigit(p[1])) ++p;
        else if (*p == L'-' && !iswdigit(p[1])) {
            set = false;
            ++p;
        }
        const wchar_t* start = p;
        while (*p && *p != L' ' && *p != L'\t') ++p;
        words.emplace_back(start, size_t(p - start));
        const wchar_t* w = words.back().c_str();
        // A word with '-' records the bits for removal instead of leaving them out, so it can also
        // take away a style the control type has by default.
        const auto style = [&](DWORD bits) {
            if (set) o.Style |= bits;
            else o.StyleRemove |= bits;
        };
        const wchar_t first = wchar_t(towupper(w[0]));
        if (!_wcsicmp(w, L"Section")) o.Section = set;
        else if (!_wcsicmp(w, L"AltSubmit")) o.AltSubmit = set;
        else if (StartsWithI(w, L"Checked")) {
            const wchar_t* rest = w + 7;
            // "CheckedGray" and "Checked-1" give 2, "Checked" and "Checked1" give 1; "Checked0"
            // gives 0, which the next statement turns into -1.
            o.Checked = !set ? 0 : !_wcsicmp(rest, L"Gray") || !wcscmp(rest, L"-1") ? 2 : (*rest == L'0' ? 0 : 1);
            if (!set || *rest == L'0') o.Checked = -1;  // explicitly unchecked
        } else if (StartsWithI(w, L"Choose")) {
            // Both forms are kept because the type decides which one counts: "Choose3" selects the
            // third item of a list or tab control, while DateTime and MonthCal read the text.
            // "ChooseNone" gives the number 0, which selects no item.
            o.Choose = _wtoi(w + 6);
            o.ChooseText = w + 6;
        }
        else if (!_wcsicmp(w, L"Border")) style(WS_BORDER);
        else if (!_wcsicmp(w, L"VScroll")) style(WS_VSCROLL);
        else if (StartsWithI(w, L"HScroll")) style(WS_HSCROLL);
        else if (!_wcsicmp(w, L"Tabstop")) style(WS_TABSTOP);
        else if (!_wcsicmp(w, L"NoTab")) {
            // The word is negative in itself, so the two masks are swapped: "NoTab" removes the
            // tab stop and "-NoTab" adds it.
            if (set) o.StyleRemove |= WS_TABSTOP;
            else o.Style |= WS_TABSTOP;
        } else if (!_wcsicmp(w, L"Group")) style(WS_GROUP);
        else if (!_wcsicmp(w, L"Disabled")) style(WS_DISABLED);
        else if (!_wcsicmp(w, L"Hidden")) o.Hidden = set;
        else if (!_wcsicmp(w, L"Default") && type == GuiControlType::Button) o.Default = set;
        else if (!_wcsicmp(w, L"Multi")) o.Multi = set;
        else if (!_wcsicmp(w, L"ReadOnly") && type == GuiControlType::Edit) style(ES_READONLY);
        else if (!_wcsicmp(w, L"WantReturn") && type == GuiControlType::Edit) style(ES_WANTRETURN);
        else if (!_wcsicmp(w, L"Number") && type == GuiControlType::Edit) style(ES_NUMBER);
        else if (!_wcsicmp(w, L"Lowercase") && type == GuiControlType::Edit) style(ES_LOWERCASE);
        else if (!_wcsicmp(w, L"Uppercase") && type == GuiControlType::Edit) style(ES_UPPERCASE);
        else if (StartsWithI(w, L"Password") && type == GuiControlType::Edit) {
            o.Password = set;
            // "Password#" makes '#' the shown character; plain "Password" keeps the default '*'.
            if (w[8]) o.PasswordChar = w[8];
        } else if (StartsWithI(w, L"Limit") && type == GuiControlType::Edit) o.Limit = set ? (w[5] ? _wtoi(w + 5) : 0) : -1;
        else if (!_wcsicmp(w, L"Sort") && (type == GuiControlType::ListBox || type == GuiControlType::ComboBox || type == GuiControlType::DropDownList))
            style(type == GuiControlType::ListBox ? LBS_SORT : CBS_SORT);
        else if (!_wcsicmp(w, L"Simple") && type == GuiControlType::ComboBox) style(CBS_SIMPLE);
        else if (!_wcsicmp(w, L"Check3") && type == GuiControlType::CheckBox) style(BS_AUTO3STATE);
        else if (!_wcsicmp(w, L"Smooth") && type == GuiControlType::Progress) style(PBS_SMOOTH);
        else if (!_wcsicmp(w, L"Vertical")) o.Vertical = set;
        else if (StartsWithI(w, L"Icon") && iswdigit(w[4]) && type == GuiControlType::Picture) o.IconNumber = _wtoi(w + 4);
        else if (StartsWithI(w, L"Range")) {
            const wchar_t* rest = w + 5;
            wchar_t* end = nullptr;
            // wcstol takes a leading minus as part of the first number and stops at the dash
            // between the two. "Range-50-50" thus gives -50 to 50, and "Range-50--10" gives -50 to
            // -10. With a single number, as in "Range5", the maximum stays at 100.
            o.RangeMin = int(wcstol(rest, &end, 10));
            if (end && *end == L'-') o.RangeMax = int(wcstol(end + 1, nullptr, 10));
            o.RangeGiven = true;
        } else if (!_wcsicmp(w, L"Center")) style(type == GuiControlType::Edit ? ES_CENTER : type == GuiControlType::Text ? SS_CENTER : BS_CENTER);
        else if (!_wcsicmp(w, L"Right")) style(type == GuiControlType::Edit ? ES_RIGHT : type == GuiControlType::Text ? SS_RIGHT : BS_RIGHT);
        else if (!_wcsicmp(w, L"Left")) {}
        else if (!_wcsicmp(w, L"Wrap")) o.Wrap = set;
        else if (type == GuiControlType::UpDown && !_wcsicmp(w, L"Horz")) o.Horizontal = set;
        else if (type == GuiControlType::Slider && !_wcsicmp(w, L"Invert")) o.Invert = set;
        else if (type == GuiControlType::Slider && !_wcsicmp(w, L"NoTicks")) o.NoTicks = set;
        else if (type == GuiControlType::Slider && StartsWithI(w, L"TickInterval")) o.TickInterval = w[12] ? _wtoi(w + 12) : 0;
        else if (type == GuiControlType::Slider && StartsWithI(w, L"Line")) o.LineSize = _wtoi(w + 4);
        else if (type == GuiControlType::Slider && StartsWithI(w, L"Page")) o.PageSize = _wtoi(w + 4);
        else if (type == GuiControlType::Slider && StartsWithI(w, L"Thick")) o.Thickness = _wtoi(w + 5);
        else if (type == GuiControlType::Slider && StartsWithI(w, L"ToolTip")) o.ToolTip = set;
        else if (type == GuiControlType::Slider && StartsWithI(w, L"Buddy1")) o.Buddy1 = w + 6;
        else if (type == GuiControlType::Slider && StartsWithI(w, L"Buddy2")) o.Buddy2 = w + 6;
        else if (!_wcsicmp(w, L"Theme")) o.Theme = set ? 1 : 0;
        else if (!_wcsicmp(w, L"BackgroundTrans")) o.Background = set ? 2 : 0;
        else if (!_wcsicmp(w, L"Background")) o.Background = set ? 0 : 1;
        else if (StartsWithI(w, L"Hwnd")) o.HwndVar = w + 4;
        else if (first == L'V' && w[1]) {
            // The one-letter options from here on match any word with that first letter, so they
            // have to come after the full words: "VScroll" would otherwise name a variable
            // "Scroll", and "Center" would be read as a colour. A new full word beginning with one
            // of these letters belongs above this point.
            o.VarName = w + 1;
            o.VarLength = wcslen(w + 1);
            if (!set) o.VarName = nullptr;
        } else if (first == L'G' && w[1]) {
            o.Label = w + 1;
            // With '-' the name is still stored, but LabelGiven is false and the label is not
            // looked up.
            o.LabelGiven = set;
        } else if (first == L'C' && w[1]) {
            o.Color = set ? ParseColor(w + 1) : 0xFF000000;
            o.ColorGiven = true;
        }
        else if (first == L'E' && iswdigit(w[1])) o.ExStyle |= DWORD(wcstoul(w + 1, nullptr, 0));
        else if (iswdigit(w[0])) style(DWORD(wcstoul(w, nullptr, 0)));
        else if (first == L'X' && w[1]) o.X = ParseCoordinate(w + 1);
        else if (first == L'Y' && w[1]) o.Y = ParseCoordinate(w + 1);
        else if (first == L'W' && (w[1] == L'p' || w[1] == L'P')) {
            o.WP = true;
            // The offset begins after both letters: "wp+20" gives 20 and "wp" gives 0, to be added
            // to the previous control's width later.
            o.W = int(wcstol(w + 2, nullptr, 10));
        } else if (first == L'H' && (w[1] == L'p' || w[1] == L'P')) {
            o.HP = true;
            o.H = int(wcstol(w + 2, nullptr, 10));
        } else if (first == L'W' && w[1]) o.W = int(wcstol(w + 1, nullptr, 10));
        else if (first == L'H' && w[1]) o.H = int(wcstol(w + 1, nullptr, 10));
        else if (first == L'R' && w[1]) o.Rows = wcstod(w + 1, nullptr);
        // Unknown words are ignored.
    }
}

// Size of the text in the window's font. A positive width breaks lines at words and so yields the
// height needed at that width; 0 measures the text without wrapping. Empty text is measured as
// "H", so that it still has the height of a line.
SIZE Measure(GuiWindow& window, const wchar_t* text, int width) {
    HDC dc = GetDC(window.hwnd);
    // A fresh device context holds the system font, so the window's own is selected for measuring.
    // The old font goes back before the context is released.
    HGDIOBJ old = SelectObject(dc, window.font);
    RECT rect = {0, 0, width > 0 ? width : 0, 0};
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    if (width > 0) format |= DT_WORDBREAK;
    DrawTextW(dc, *text ? text : L"H", -1, &rect, format);
    SelectObject(dc, old);
    ReleaseDC(window.hwnd, dc);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// Height of a number of text rows, with the external leading counted between rows but not after
// the last. With a font 16 high and a leading of 2, three rows take 48 + 4 = 52. For 2.5 rows the
// gaps are counted as for three: 40 + 4 = 44.
int RowHeight(GuiWindow& window, double rows) {
    HDC dc = GetDC(window.hwnd);
    HGDIOBJ old = SelectObject(dc, window.font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(window.hwnd, dc);
    const int whole = int(rows + 0.5);
    return int(rows * tm.tmHeight) + (whole > 1 ? whole - 1 : 0) * int(tm.tmExternalLeading);
}

// SetWindowTheme of uxtheme, looked up when first needed (the library may be missing).
void RemoveTheme(HWND hwnd) {
    using SetTheme = HRESULT(WINAPI*)(HWND, const wchar_t*, const wchar_t*);
    // The lookup runs once, when the first control needs it, and its result is kept even when it
    // is null. The library is not freed, because the stored pointer leads into it.
    static SetTheme setTheme = [] {
        HMODULE library = LoadLibraryW(L"uxtheme");
        return library ? reinterpret_cast<SetTheme>(reinterpret_cast<void*>(GetProcAddress(library, "SetWindowTheme")))
                       : nullptr;
    }();
    // A blank matches no theme class, so the control falls back to the classic look.
    if (setTheme) setTheme(hwnd, L" ", L" ");
}

void LoadListItems(GuiWindow& window, GuiControlRec& control, const wchar_t* text) {
    GuiControlSetContents(window, int(&control - window.controls.data()), text, false);
}

}  // namespace

// Adds one control in a fixed order: find the type and check the limits, parse the options, bind
// variable and label, settle style, size and position, create the window, record it, fill it, then
// update the layout for the next control. Checks that can refuse the control come before the
// window is created, so those failures leave no window behind. The layout state (previous control,
// section, extents) lives in `window`, which makes the result depend on the order in which
// controls are added.
ExecResult GuiAddControl(ScriptLine* line, GuiWindow& window, const wchar_t* typeName, const wchar_t* optionText,
                         const wchar_t* text) {
    const TypeRow* row = nullptr;
    for (const TypeRow& r : Types)
        if (!_wcsicmp(r.Name, typeName)) row = &r;
    if (!row) return ReportThreadError(line, Msg::Param2Invalid);
    if (window.controls.size() >= size_t(MaxGuiControls - 1)) return ReportThreadError(line, Msg::GuiTooManyControls);
    const GuiControlType type = row->Type;
    if (type == GuiControlType::StatusBar)
        for (const GuiControlRec& c : window.controls)
            if (c.type == GuiControlType::StatusBar) return ReportThreadError(line, Msg::GuiTooManyStatusBars);
    // A tab control's number is stored in a uint8_t; this limit keeps the numbers within 0 to 254.
    if (type == GuiControlType::Tab && window.tabControlCount >= 255) return ReportThreadError(line, Msg::GuiTooManyTabControls);

    const int P = window.fontPoints;
    // Unset margins are derived from the font size: at 10 points they become 12 and 7, as the
    // fractions are cut off. Once set here they are no longer INT32_MIN, so a later change of font
    // does not move them.
    if (window.marginX == INT32_MIN) window.marginX = int(P * 1.25);
    if (window.marginY == INT32_MIN) window.marginY = int(P * 0.75);
    // The first section starts at the margins, so that "xs" and "ys" have an origin even for the
    // first control.
    if (window.controls.empty()) {
        window.sectionX = window.marginX;
        window.sectionY = window.marginY;
    }

    Options o;
    std::vector<std::wstring> words;
    words.reserve(32);
    Parse(optionText, type, o, words);

    GuiControlRec control;
    control.type = type;
    if (type == GuiControlType::Tab) {
        // For a tab control this field holds the control's own number, not a page it lies on.
        // Other controls, apart from a status bar, record the tab control and page that are
        // current.
        control.tabPage = uint8_t(window.tabControlCount);
    } else if (type != GuiControlType::StatusBar) {
        control.tabControl = window.currentTabControl;
        control.tabPage = window.currentTabPage;
    }
    // Recorded apart from the tab page's state: a control can be hidden because the script asked
    // for it or because its page is not selected.
    control.hiddenByScript = o.Hidden;
    if (type != GuiControlType::Picture) control.textColor = o.ColorGiven ? o.Color : window.fontColor;
    if (o.Background == 1) control.flags |= GuiFlagSystemBackground;
    else if (o.Background == 2) control.flags |= GuiFlagTransparent;
    if (o.AltSubmit && type != GuiControlType::Edit) control.flags |= GuiFlagAltSubmit;
    if (o.VarName) {
        bool isLocal = false;
        ScriptVar* var = ResolveVariable(o.VarName, o.VarLength);
        if (!var) return ExecResult::Fail;
        (void)isLocal;
        // The control outlives the function call that adds it, so a local variable will do only
        // when it is static.
        if (var->IsLocal && !(var->Attributes & FlagStatic)) return ReportThreadError(line, Msg::GuiVarNotGlobal);
        // The search covers the controls of every script window, since a variable may belong to
        // one control in the whole program.
        for (int i = 0; i < MaxGuiWindows; ++i)
            if (GuiWindow* w = GuiWindowAt(i))
                for (const GuiControlRec& c : w->controls)
                    if (c.variable == var) return ReportThreadError(line, Msg::GuiVarInUse);
        control.variable = var;
    }
    if (o.LabelGiven) {
        // "gCancel" sets a flag and looks up no label. It is tested first, so it also passes for
        // the two types that refuse a label below.
        if (!_wcsicmp(o.Label.c_str(), L"Cancel")) control.flags |= GuiFlagCancel;
        else {
            if (type == GuiControlType::GroupBox || type == GuiControlType::Progress)
                return ReportThreadError(line, Msg::GuiNoSubroutineForType);
            control.label = LookupLabel(o.Label.c_str());
            if (!control.label) return ReportThreadError(line, Msg::TargetLabelMissing, o.Label.c_str());
        }
    } else if (type == GuiControlType::Button) {
        // A button without a g-label runs the label named after its text when there is one.
        std::wstring name = window.index ? std::to_wstring(window.index + 1) : L"";
        // The window number comes first, except for window index 0; blanks, line breaks, '&' and
        // backquotes are left out of the text. "&Save As" gives "ButtonSaveAs" in the first window
        // and "2ButtonSaveAs" in the second. If no such label exists the button simply has none,
        // which is no error.
        name += L"Button";
        for (const wchar_t* p = text; *p; ++p)
            if (!wcschr(L"\r\n\t &`", *p)) name += *p;
        control.label = LookupLabel(name.c_str());
    }

    // Styles per type. A control on a page that is not selected starts hidden.
    const bool onHiddenPage = GuiControlOnHiddenPage(window, control);
    DWORD style = WS_CHILD | (o.Hidden || onHiddenPage ? 0 : WS_VISIBLE);
    DWORD exStyle = o.ExStyle;
    switch (type) {
    case GuiControlType::Text: style |= SS_NOTIFY; break;
    case GuiControlType::Picture: style |= SS_NOTIFY | SS_BITMAP; break;
    case GuiControlType::GroupBox: style |= BS_GROUPBOX; break;
    case GuiControlType::Button: style |= WS_TABSTOP | (o.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON); break;
    // Button types are numbers, not independent bits: BS_AUTOCHECKBOX (3) combined with
    // BS_AUTO3STATE (6) would give 7, a group box. The plain type therefore gives way when the
    // options, which are added later, ask for three states.
    case GuiControlType::CheckBox: style |= WS_TABSTOP | ((o.Style & BS_AUTO3STATE) ? BS_AUTO3STATE : BS_AUTOCHECKBOX); break;
    case GuiControlType::Radio: {
        style |= WS_TABSTOP | BS_AUTORADIOBUTTON;
        // A radio button after a control of another type starts a new group.
        if (window.controls.empty() || window.controls.back().type != GuiControlType::Radio) style |= WS_GROUP;
        break;
    }
    case GuiControlType::DropDownList: style |= WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL; break;
    // CBS_SIMPLE (1) and CBS_DROPDOWN (2) together would make CBS_DROPDOWNLIST (3), so the default
    // is left out when the options bring CBS_SIMPLE.
    case GuiControlType::ComboBox: style |= WS_TABSTOP | ((o.Style & CBS_SIMPLE) ? 0 : CBS_DROPDOWN) | CBS_AUTOHSCROLL | WS_VSCROLL; break;
    case GuiControlType::ListBox:
        // LBS_NOINTEGRALHEIGHT keeps the list box from shrinking to whole rows, so its real height
        // matches the one the layout records.
        style |= WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT | (o.Multi ? LBS_EXTENDEDSEL : 0);
        break;
    case GuiControlType::Edit:
        exStyle |= WS_EX_CLIENTEDGE;
        // A multi-line Edit wraps and scrolls vertically, while a single-line one scrolls sideways
        // as text is typed.
        style |= WS_TABSTOP | (o.Multi ? ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | ES_AUTOVSCROLL : ES_AUTOHSCROLL);
        if (o.Password) style |= ES_PASSWORD;
        break;
    case GuiControlType::ListView: style |= WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS; exStyle |= WS_EX_CLIENTEDGE; break;
    case GuiControlType::TreeView: style |= WS_TABSTOP | TVS_SHOWSELALWAYS | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT; exStyle |= WS_EX_CLIENTEDGE; break;
    case GuiControlType::DateTime: style |= WS_TABSTOP | DTS_SHORTDATECENTURYFORMAT; break;
    case GuiControlType::MonthCal:
        style |= WS_TABSTOP;
        // A range to choose makes the calendar multi-select.
        if (o.Multi || o.ChooseText.find(L'-') != std::wstring::npos) style |= MCS_MULTISELECT;
        break;
    case GuiControlType::Hotkey: style |= WS_TABSTOP; break;
    case GuiControlType::UpDown:
        style |= UDS_ARROWKEYS | UDS_NOTHOUSANDS | (o.Horizontal ? UDS_HORZ : 0) | (o.Wrap ? UDS_WRAP : 0);
        // It becomes the buddy of an Edit added just before it, holding that Edit's number.
        if (!window.controls.empty() && window.controls.back().type == GuiControlType::Edit)
            style |= UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT;
        break;
    case GuiControlType::Slider:
        style |= WS_TABSTOP | (o.Vertical ? TBS_VERT : 0) | (o.NoTicks ? TBS_NOTICKS : 0) | (o.ToolTip ? TBS_TOOLTIPS : 0) |
                 (o.TickInterval >= 0 ? TBS_AUTOTICKS : 0) | (o.Thickness > 0 ? TBS_FIXEDLENGTH : 0) |
                 (o.Invert ? TBS_REVERSED : 0);
        break;
    case GuiControlType::Progress: style |= o.Vertical ? PBS_VERTICAL : 0; break;
    case GuiControlType::Tab: style |= WS_TABSTOP | WS_CLIPSIBLINGS; break;
    case GuiControlType::StatusBar: style |= SBARS_SIZEGRIP; break;
    default: break;
    }
    // Removal is applied after the type's defaults were set, so "-Tabstop" takes the tab stop from
    // a Button.
    style = (style | o.Style) & ~o.StyleRemove;

    // Size.
    int w = o.W, h = o.H;
    // With a previous width of 100, "wp+20" gives 120 and "wp" gives 100.
    if (o.WP) w = window.prevW + o.W;
    if (o.HP) h = window.prevH + o.H;
    const bool listLike = type == GuiControlType::DropDownList || type == GuiControlType::ComboBox ||
                          type == GuiControlType::ListBox || type == GuiControlType::Edit ||
                          type == GuiControlType::DateTime || type == GuiControlType::Hotkey;
    // An explicit height wins over a row count. The extra pixels make room for borders and padding
    // around the rows.
    if (h == INT32_MIN && o.Rows > 0) {
        h = RowHeight(window, o.Rows);
        if (type == GuiControlType::GroupBox) h += int(o.Rows * window.marginY);
        else if (type == GuiControlType::Button) h += P + 2;
        else if (listLike) h += 8;
    }
    // Default widths grow with the font: at 10 points an Edit gets 150 and a ListView 300. Types
    // that show their text as a label are measured instead, with room added for the frame or the
    // check mark. A 0 for Picture and MonthCal is replaced once the window exists and its natural
    // size is known.
    if (w == INT32_MIN) {
        switch (type) {
        case GuiControlType::Text: w = Measure(window, text, 0).cx; break;
        case GuiControlType::Picture: w = 0; break;  // the picture's own, once loaded
        case GuiControlType::Button: w = Measure(window, text, 0).cx + P + 2 * GetSystemMetrics(SM_CXEDGE) + 12; break;
        case GuiControlType::CheckBox:
        case GuiControlType::Radio: w = Measure(window, text, 0).cx + GetSystemMetrics(SM_CXMENUCHECK) + 6; break;
        case GuiControlType::GroupBox: w = 15 * P + 2 * window.marginX; break;
        case GuiControlType::ListView:
        case GuiControlType::TreeView:
        case GuiControlType::DateTime:
        case GuiControlType::Tab: w = 30 * P; break;
        case GuiControlType::UpDown: w = 2 * P; break;
        case GuiControlType::Progress: w = o.Vertical ? 2 * P : 15 * P; break;
        case GuiControlType::MonthCal: w = 0; break;
        default: w = 15 * P; break;
        }
    }
    if (h == INT32_MIN) {
        switch (type) {
        case GuiControlType::Picture: h = 0; break;
        case GuiControlType::Text:
        case GuiControlType::CheckBox:
        // The text wraps in the measurement only when the script gave a width. Without one, the
        // width already fits the text and the height follows from the lines it has.
        case GuiControlType::Radio: h = Measure(window, text, o.W != INT32_MIN ? w : 0).cy; break;
        case GuiControlType::Button: h = Measure(window, text, o.W != INT32_MIN ? w : 0).cy + P + 2 + 4; break;
        case GuiControlType::GroupBox: h = RowHeight(window, 2) + 2 * window.marginY + 1; break;
        case GuiControlType::DropDownList:
        case GuiControlType::ComboBox: h = RowHeight(window, 1) + 8; break;
        case GuiControlType::ListBox: h = RowHeight(window, 3) + 8; break;
        case GuiControlType::Edit: h = RowHeight(window, o.Multi ? 3 : 1) + 8; break;
        case GuiControlType::DateTime:
        case GuiControlType::Hotkey: h = RowHeight(window, 1) + 8; break;
        case GuiControlType::ListView:
        case GuiControlType::TreeView:
        case GuiControlType::UpDown: h = RowHeight(window, 5) + 8; break;
        case GuiControlType::Slider: h = o.Vertical ? RowHeight(window, 5) : 30; break;
        case GuiControlType::Progress: h = o.Vertical ? RowHeight(window, 5) : 2 * P; break;
        case GuiControlType::Tab: h = 11 * window.marginY + RowHeight(window, 10); break;
        default: h = RowHeight(window, 1); break;
        }
    }
    // A drop-down list is given the height of its list as well, so that it opens.
    int createH = h;
    if (type == GuiControlType::DropDownList || (type == GuiControlType::ComboBox && !(style & CBS_SIMPLE)))
        createH = h + RowHeight(window, o.Rows > 0 ? o.Rows : 3) + 8;

    // Position.
    int x = 0, y = 0;
    // With a previous control at 10 and 100 wide, "x+5" gives 115 and "xp+5" gives 15.
    const auto resolveX = [&](const Coordinate& c) {
        switch (c.Kind) {
        case Axis::AfterPrev: return window.prevX + window.prevW + c.Value;
        case Axis::AtPrev: return window.prevX + c.Value;
        case Axis::Margin: return window.marginX + c.Value;
        case Axis::Section: return window.sectionX + c.Value;
        default: return c.Value;
        }
    };
    const auto resolveY = [&](const Coordinate& c) {
        switch (c.Kind) {
        case Axis::AfterPrev: return window.prevY + window.prevH + c.Value;
        case Axis::AtPrev: return window.prevY + c.Value;
        case Axis::Margin: return window.marginY + c.Value;
        case Axis::Section: return window.sectionY + c.Value;
        default: return c.Value;
        }
    };
    // The first control on a tab page starts at the page's corner (inside the margins), and
    // "+n" positions count from there instead of from the previous control.
    RECT page = {};
    // `page` is filled by the last condition, so it may be read only when the whole test holds.
    // The flag firstInTab is cleared further down, once a control has been placed on the page.
    const bool firstOnPage = control.tabControl != GuiNoTab && window.firstInTab &&
                             GuiTabDisplayArea(window, control.tabControl, page);
    if (firstOnPage) {
        // Turning the coordinates into absolute ones here keeps the rules below from placing the
        // control relative to one outside the page. Positions given with p, m or s are left as the
        // script wrote them.
        if (o.X.Kind == Axis::AfterPrev) o.X = {Axis::Absolute, page.left + window.marginX + o.X.Value};
        if (o.Y.Kind == Axis::AfterPrev) o.Y = {Axis::Absolute, page.top + window.marginY + o.Y.Value};
        if (o.X.Kind == Axis::Unset) o.X = {Axis::Absolute, page.left + window.marginX};
        if (o.Y.Kind == Axis::Unset) o.Y = {Axis::Absolute, page.top + window.marginY};
    }
    const bool xGiven = o.X.Kind != Axis::Unset, yGiven = o.Y.Kind != Axis::Unset;
    // Without any position the control goes below the previous one, in the same column and one
    // vertical margin apart.
    if (!xGiven && !yGiven) {
        if (window.controls.empty()) {
            x = window.marginX;
            y = window.marginY;
        } else {
            x = window.prevX;
            y = window.prevY + window.prevH + window.marginY;
        }
    } else {
        if (xGiven) x = resolveX(o.X);
        if (yGiven) y = resolveY(o.Y);
        // With X alone, Y depends on the kind of X. "x+5" and "xp" stay in the previous control's
        // row; "xs" starts below the section's lowest control; a margin or absolute X starts below
        // the lowest control of the window.
        if (xGiven && !yGiven) {
            switch (o.X.Kind) {
            case Axis::AfterPrev:
            case Axis::AtPrev: y = window.prevY; break;
            case Axis::Section: y = window.sectionMaxBottom + window.marginY; break;
            default: y = window.maxBottom + window.marginY; break;
            }
            // Before the first control there is no previous control or lowest edge to go by, so
            // the margin is used whatever kind of X was given.
            if (window.controls.empty()) y = window.marginY;
        } else if (yGiven && !xGiven) {
            // The same rules with the axes swapped: Y alone keeps the previous column, or moves to
            // the right of the section or of the window's rightmost control.
            switch (o.Y.Kind) {
            case Axis::AfterPrev:
            case Axis::AtPrev: x = window.prevX; break;
            case Axis::Section: x = window.sectionMaxRight + window.marginX; break;
            default: x = window.maxRight + window.marginX; break;
            }
            if (window.controls.empty()) x = window.marginX;
        }
    }

    // The place the control will have in window.controls. Its window id is this index plus 3, so
    // ids start above IDOK (1) and IDCANCEL (2); the index must not change between here and the
    // push_back.
    const int index = int(window.controls.size());
    HWND hwnd = nullptr;
    if (type == GuiControlType::StatusBar) {
        hwnd = CreateStatusWindowW(LONG(style), text, window.hwnd, UINT(index + 3));
    } else {
        // For the types listed here the text is not a caption but contents such as items, tab
        // names, a file or a position, which are sent after creation.
        const bool textInWindow = type != GuiControlType::DropDownList && type != GuiControlType::ComboBox &&
                                  type != GuiControlType::ListBox && type != GuiControlType::Picture &&
                                  type != GuiControlType::Tab && type != GuiControlType::Progress &&
                                  type != GuiControlType::Slider && type != GuiControlType::UpDown;
        std::wstring shown;
        if (type == GuiControlType::Edit)
            for (const wchar_t* p = text; *p; ++p) {
                // An Edit shows a line break only for a CR LF pair. "a\nb" becomes "a\r\nb", while
                // a pair that is already complete stays as it is.
                if (*p == L'\n' && (p == text || p[-1] != L'\r')) shown += L'\r';
                shown += *p;
            }
        else shown = text;
        hwnd = CreateWindowExW(exStyle, row->Class, textInWindow ? shown.c_str() : L"", style, x, y, w, createH,
                               window.hwnd, HMENU(uintptr_t(index + 3)), GetModuleHandleW(nullptr), nullptr);
    }
    if (!hwnd) return ReportThreadError(line, Msg::GuiCannotCreateControl);
    SendMessageW(hwnd, WM_SETFONT, WPARAM(window.font), FALSE);
    // The control's own "Theme" or "-Theme" decides first; the window's setting counts when
    // neither was given.
    if (o.Theme == 0 || (o.Theme < 0 && !window.useTheme)) RemoveTheme(hwnd);
    control.hwnd = hwnd;
    window.controls.push_back(control);
    // push_back stored a copy, so changes from here on must go to `added`: writing to `control`
    // would no longer reach the window's list. The reference holds until the vector grows again.
    GuiControlRec& added = window.controls.back();

    // Initial contents.
    switch (type) {
    case GuiControlType::Picture: {
        // A 0 tells the loader that the script gave no size on that side. The size returned for a
        // loaded image replaces w and h, so the next control is placed by what is really shown.
        const SIZE shown = GuiSetPicture(added, text, o.W != INT32_MIN ? w : 0, o.H != INT32_MIN ? h : 0, o.IconNumber);
        if (added.image) {
            w = shown.cx;
            h = shown.cy;
        }
        break;
    }
    case GuiControlType::DropDownList:
    case GuiControlType::ComboBox:
    case GuiControlType::ListBox:
        LoadListItems(window, added, text);
        // Choose counts from 1 and the message from 0, so "Choose3" selects item 2. The items must
        // be loaded first, or there would be nothing to select.
        if (o.Choose > 0) SendMessageW(hwnd, type == GuiControlType::ListBox ? LB_SETCURSEL : CB_SETCURSEL, o.Choose - 1, 0);
        break;
    case GuiControlType::CheckBox:
    case GuiControlType::Radio:
        if (o.Checked > 0) SendMessageW(hwnd, BM_SETCHECK, o.Checked == 2 ? BST_INDETERMINATE : BST_CHECKED, 0);
        break;
    case GuiControlType::Edit:
        if (o.Limit >= 0) SendMessageW(hwnd, EM_LIMITTEXT, WPARAM(o.Limit), 0);
        if (o.Password && o.PasswordChar != L'*') SendMessageW(hwnd, EM_SETPASSWORDCHAR, o.PasswordChar, 0);
        break;
    case GuiControlType::Progress:
        // The range goes before the position, because the control limits a position to the range
        // it has at that moment.
        SendMessageW(hwnd, PBM_SETRANGE32, WPARAM(o.RangeMin), LPARAM(o.RangeMax));
        SendMessageW(hwnd, PBM_SETPOS, WPARAM(_wtoi(text)), 0);
        if (o.Color != 0xFF000000) {
            // Visual styles draw the bar in the theme's colour: a coloured bar goes without them.
            RemoveTheme(hwnd);
            SendMessageW(hwnd, PBM_SETBARCOLOR, 0, LPARAM(o.Color));
        }
        break;
    case GuiControlType::Slider:
        // Both limits are set without redrawing; the position further down is sent with TRUE and
        // draws the slider once. It also has to come after the limits, which would otherwise cut
        // it to the old range.
        SendMessageW(hwnd, TBM_SETRANGEMIN, FALSE, o.RangeMin);
        SendMessageW(hwnd, TBM_SETRANGEMAX, FALSE, o.RangeMax);
        if (o.TickInterval > 0) SendMessageW(hwnd, TBM_SETTICFREQ, WPARAM(o.TickInterval), 0);
        if (o.LineSize > 0) SendMessageW(hwnd, TBM_SETLINESIZE, 0, o.LineSize);
        if (o.PageSize > 0) SendMessageW(hwnd, TBM_SETPAGESIZE, 0, o.PageSize);
        if (o.Thickness > 0) SendMessageW(hwnd, TBM_SETTHUMBLENGTH, WPARAM(o.Thickness), 0);
        SendMessageW(hwnd, TBM_SETPOS, TRUE, _wtoi(text));
        // Buddies (named controls added before) sit at the slider's two ends.
        for (int end = 0; end < 2; ++end) {
            const std::wstring& name = end ? o.Buddy2 : o.Buddy1;
            const int buddy = name.empty() ? -1 : GuiFindControl(window, name.c_str());
            // TRUE places a buddy at the left or top end and FALSE at the right or bottom. A name
            // that GuiFindControl does not find is passed over without an error.
            if (buddy >= 0) SendMessageW(hwnd, TBM_SETBUDDY, end ? FALSE : TRUE, LPARAM(window.controls[size_t(buddy)].hwnd));
        }
        break;
    case GuiControlType::UpDown: {
        // The automatic buddy style chose its partner during creation, so it can be asked for
        // here; null means there is none.
        HWND buddy = HWND(SendMessageW(hwnd, UDM_GETBUDDY, 0, 0));
        SendMessageW(hwnd, UDM_SETRANGE32, WPARAM(o.RangeMin), LPARAM(o.RangeGiven ? o.RangeMax : 100));
        // Without a number of its own it starts at the buddy's.
        int position = _wtoi(text);
        if (!*text && buddy) position = int(GetDlgItemInt(window.hwnd, GetDlgCtrlID(buddy), nullptr, TRUE));
        SendMessageW(hwnd, UDM_SETPOS32, 0, position);
        if (buddy) {
            // The pair takes the place of the Edit: the layout goes on from both together.
            RECT pair, edit;
            GetWindowRect(hwnd, &pair);
            GetWindowRect(buddy, &edit);
            UnionRect(&pair, &pair, &edit);
            // Window rectangles are in screen coordinates, while the layout works in the parent's
            // client area, so the joined rectangle is converted before it is used. A following
            // "x+5" then starts to the right of the arrows.
            MapWindowPoints(nullptr, window.hwnd, reinterpret_cast<POINT*>(&pair), 2);
            x = pair.left;
            y = pair.top;
            w = pair.right - pair.left;
            h = pair.bottom - pair.top;
        }
        break;
    }
    case GuiControlType::DateTime:
    case GuiControlType::MonthCal:
    case GuiControlType::Hotkey:
        GuiSetupSpecialControl(added, text, o.ChooseText);
        if (type == GuiControlType::MonthCal && (o.W == INT32_MIN || o.H == INT32_MIN)) {
            RECT need = {};
            // The calendar's size depends on its font and style, so it can be asked for only now.
            // A side the script gave keeps its size; the other takes the required one.
            SendMessageW(hwnd, MCM_GETMINREQRECT, 0, LPARAM(&need));
            if (o.W == INT32_MIN) w = need.right - need.left;
            if (o.H == INT32_MIN) h = need.bottom - need.top;
            SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        break;
    case GuiControlType::Tab: {
        std::vector<std::wstring> tabs;
        std::wstring current;
        for (const wchar_t* p = text;; ++p) {
            // The end of the text is handled like a delimiter, so that the last name is added too.
            // Empty names are skipped: with '|' as the delimiter, "A||B" makes the two tabs A and
            // B.
            if (!*p || *p == window.delimiter) {
                if (!current.empty()) tabs.push_back(current);
                current.clear();
                if (!*p) break;
            } else current += *p;
        }
        for (size_t i = 0; i < tabs.size(); ++i) {
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = &tabs[i][0];
            SendMessageW(hwnd, TCM_INSERTITEMW, i, LPARAM(&item));
        }
        if (o.Choose > 0) SendMessageW(hwnd, TCM_SETCURSEL, o.Choose - 1, 0);
        break;
    }
    default:
        break;
    }
    if (type == GuiControlType::ListView || type == GuiControlType::TreeView)
        SetUpListControl(window, index, optionText, text);
    if (type == GuiControlType::Tab) {
        // Controls added next go on the new tab control's first page.
        window.currentTabControl = uint8_t(window.tabControlCount++);
        window.currentTabPage = 0;
        window.firstInTab = true;
    } else if (type != GuiControlType::StatusBar && control.tabControl != GuiNoTab) {
        // Later controls on this page are then placed by the previous control instead of the
        // page's corner.
        window.firstInTab = false;
    }
    if (o.Default) window.defaultButton = index;
    if (!o.HwndVar.empty()) {
        // A variable that cannot be resolved or assigned is passed over, since the control itself
        // exists by now.
        if (ScriptVar* var = ResolveVariable(o.HwndVar.c_str(), o.HwndVar.size()))
            (void)var->AssignInteger(int64_t(uintptr_t(hwnd)));
    }
    if (type == GuiControlType::StatusBar) {
        // The status bar goes to the bottom of the stacking order and leaves before the
        // bookkeeping below, so it does not move the controls that follow.
        SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return ExecResult::Ok;
    }

    // Bookkeeping for the next control's position.
    window.prevX = x;
    window.prevY = y;
    window.prevW = w;
    window.prevH = h;
    // The window's extents only ever grow here; they serve controls that give one coordinate as
    // absolute or by the margin.
    if (x + w > window.maxRight) window.maxRight = x + w;
    if (y + h > window.maxBottom) window.maxBottom = y + h;
    // "Section", or being the window's first control, starts a new section at this control, and
    // the section's extents are set afresh. Other controls just widen the current section.
    if (o.Section || index == 0) {
        window.sectionX = x;
        window.sectionY = y;
        window.sectionMaxRight = x + w;
        window.sectionMaxBottom = y + h;
    } else {
        if (x + w > window.sectionMaxRight) window.sectionMaxRight = x + w;
        if (y + h > window.sectionMaxBottom) window.sectionMaxBottom = y + h;
    }
    return ExecResult::Ok;
}

// Applies options to an existing control. Parse reads the same words as for a new one, but those
// for size, position, variable and contents have no effect here. A label that is not found returns
// Fail after styles and colours have already been changed.
ExecResult GuiControlOptions(ScriptLine* line, GuiWindow& window, int index, const wchar_t* optionText) {
    (void)line;
    GuiControlRec& control = window.controls[size_t(index)];
    Options o;
    std::vector<std::wstring> words;
    words.reserve(32);
    Parse(optionText, control.type, o, words);
    // "-Redraw" holds back the drawing of a control being filled; "+Redraw" draws it again.
    for (const std::wstring& word : words)
        if (!_wcsicmp(word.c_str(), L"Redraw")) {
            const bool on = wcsstr(optionText, L"-Redraw") == nullptr && wcsstr(optionText, L"-redraw") == nullptr;
            SendMessageW(control.hwnd, WM_SETREDRAW, on, 0);
            if (on) InvalidateRect(control.hwnd, nullptr, TRUE);
        }
    LONG style = GetWindowLongW(control.hwnd, GWL_STYLE);
    // As when a control is added, bits to remove win over bits to add; style bits the options do
    // not name are kept.
    style = LONG((DWORD(style) | o.Style) & ~o.StyleRemove);
    SetWindowLongW(control.hwnd, GWL_STYLE, style);
    if (o.AltSubmit) control.flags |= GuiFlagAltSubmit;
    if (o.ColorGiven && control.type != GuiControlType::Picture) control.textColor = o.Color;
    if (o.Background >= 0) {
        // Both flags are cleared first, because value 0, the window's own background, is expressed
        // by having neither. Without a background option the value is -1 and the flags stay as
        // they were.
        control.flags &= uint8_t(~(GuiFlagSystemBackground | GuiFlagTransparent));
        if (o.Background == 1) control.flags |= GuiFlagSystemBackground;
        else if (o.Background == 2) control.flags |= GuiFlagTransparent;
    }
    if (o.LabelGiven) {
        // "Cancel" is a flag here as well and leaves a label set earlier in place.
        if (!_wcsicmp(o.Label.c_str(), L"Cancel")) control.flags |= GuiFlagCancel;
        else if (ScriptLabel* label = LookupLabel(o.Label.c_str())) control.label = label;
        else return ExecResult::Fail;
    }
    // Changing colours or style bits does not repaint the control by itself, so it is asked to
    // draw again.
    InvalidateRect(control.hwnd, nullptr, TRUE);
    return ExecResult::Ok;
}
