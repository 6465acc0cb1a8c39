// Menu: pop-up menus, the tray menu and GUI menu bars (the menus themselves live in
// gui/script_menus).
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/messages.h"
#include "base/parse_color.h"
#include "commands/command_routines.h"
#include "core/error_report.h"
#include "exec/prepare_args.h"
#include "gui/icon_files.h"
#include "gui/script_menus.h"
#include "gui/tray_icon.h"
#include "gui/tray_settings.h"
#include "names/labels.h"
#include "values/error_level.h"
#include "values/number_text.h"

namespace {

// Changed only by a UseErrorLevel line, and then in force for the Menu lines that follow,
// whichever menu they name.
bool g_useErrorLevel = false;  // failures go to ErrorLevel instead of ending the thread

bool Is(const wchar_t* text, const wchar_t* word) { return !_wcsicmp(text, word); }

// A failure: reported (ending the thread), or ErrorLevel 1 under UseErrorLevel.
ExecResult Failure(ScriptLine* line, Msg message, const wchar_t* detail = nullptr) {
    // Returning Ok lets the script thread go on; the message and its detail are dropped in this
    // mode.
    if (g_useErrorLevel) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    return ReportThreadError(line, message, detail);
}

// A new sub-command needs a value here, a row in SubWords and a case in MenuCommand. Without the
// case it would be taken for a sub-command of one item and do no more than refresh the menu.
enum class Sub {
    Invalid, Show, Add, Insert, Rename, Check, Uncheck, ToggleCheck, Enable, Disable, ToggleEnable, Standard,
    NoStandard, Color, Default, NoDefault, Delete, DeleteAll, Tip, Icon, NoIcon, Click, MainWindow, NoMainWindow,
};

struct SubWord {
    const wchar_t* Word;
    Sub Code;
};

constexpr SubWord SubWords[] = {
    {L"Show", Sub::Show}, {L"Add", Sub::Add}, {L"Insert", Sub::Insert}, {L"Rename", Sub::Rename},
    {L"Check", Sub::Check}, {L"Uncheck", Sub::Uncheck}, {L"ToggleCheck", Sub::ToggleCheck},
    {L"Enable", Sub::Enable}, {L"Disable", Sub::Disable}, {L"ToggleEnable", Sub::ToggleEnable},
    {L"Standard", Sub::Standard}, {L"NoStandard", Sub::NoStandard}, {L"Color", Sub::Color},
    {L"Default", Sub::Default}, {L"NoDefault", Sub::NoDefault}, {L"Delete", Sub::Delete},
    {L"DeleteAll", Sub::DeleteAll}, {L"Tip", Sub::Tip}, {L"Icon", Sub::Icon}, {L"NoIcon", Sub::NoIcon},
    {L"Click", Sub::Click}, {L"MainWindow", Sub::MainWindow}, {L"NoMainWindow", Sub::NoMainWindow},
};

Sub SubOf(const wchar_t* word) {
    for (const SubWord& row : SubWords)
        if (Is(word, row.Word)) return row.Code;
    return Sub::Invalid;
}

// "Menu, Tray, Icon, File [, Number]" sets the tray icon; with a fourth parameter that is not
// a number the line sets an item's icon instead.
bool IsTrayIconForm(bool isTray, const wchar_t* p3, const wchar_t* p4) {
    // Examples: "Menu, Tray, Icon, a.ico, 2" is the tray form, while "Menu, Tray, Icon, Open,
    // a.ico" sets the icon of the item Open. A blank file counts as the tray form for other menus
    // too, which MenuCommand then refuses.
    if (!*p3) return true;
    return isTray && (!*p4 || IsPureInteger(p4));
}

void ApplyFreeze(const wchar_t* p5) {
    // Three outcomes: blank keeps the present state, "1" freezes, and other text unfreezes.
    if (!*p5) return;
    SetTrayIconFrozen(Is(p5, L"1"));
}

// The item icons are 32-bit bitmaps drawn from the icon (the form menus show beside text).
HBITMAP IconBitmap(HICON icon, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
        // GDI may still hold the drawing in its batch; it must be finished before the pixels are
        // read through the pointer.
        GdiFlush();
        // The bitmap has to be out of the device context before it is handed to the caller, who
        // must delete it.
        SelectObject(dc, old);
        // An icon without an alpha channel leaves every alpha byte 0: what was drawn is opaque.
        uint32_t* pixel = static_cast<uint32_t*>(bits);
        const size_t count = size_t(width) * size_t(height);
        bool anyAlpha = false;
        for (size_t i = 0; i < count && !anyAlpha; ++i) anyAlpha = (pixel[i] >> 24) != 0;
        // Example: a grey pixel 0x00C0C0C0 becomes 0xFFC0C0C0. Pixels that are still 0 stay
        // transparent. One nonzero alpha byte is enough to leave the whole image as drawn.
        if (!anyAlpha)
            for (size_t i = 0; i < count; ++i)
                if (pixel[i]) pixel[i] |= 0xFF000000u;
    }
    DeleteDC(dc);
    return bitmap;
}

ExecResult SetTrayIcon(ScriptLine* line, const wchar_t* file, const wchar_t* number, const wchar_t* freeze) {
    if (!*file) {  // show the icon again
        NoTrayIconSetting() = false;
        ApplyFreeze(freeze);
        if (!TrayIconShown()) AddTrayIcon();
        RefreshTrayIcon(true);
        return ExecResult::Ok;
    }
    // An asterisk drops the custom icon and its recorded source.
    if (Is(file, L"*")) {
        SetCustomTrayIcon(nullptr, nullptr);
        SetTrayIconSource(L"", 0);
        ApplyFreeze(freeze);
        if (!NoTrayIconSetting()) RefreshTrayIcon(true);
        return ExecResult::Ok;
    }
    // _wtoi gives 0 for text that is not a number, so both that and an explicit 0 select icon 1.
    int iconNumber = *number ? _wtoi(number) : 1;
    if (iconNumber == 0) iconNumber = 1;
    HICON small = LoadIconFromFile(file, iconNumber, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    HICON large = LoadIconFromFile(file, iconNumber, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    // Both sizes are needed. If one is missing the other is destroyed here, and the current tray
    // icon and its source stay unchanged.
    if (!small || !large) {
        if (small) DestroyIcon(small);
        if (large) DestroyIcon(large);
        return Failure(line, Msg::MenuCantLoadIcon, file);
    }
    SetCustomTrayIcon(small, large);
    wchar_t full[MAX_PATH] = {};
    if (!GetFullPathNameW(file, MAX_PATH, full, nullptr)) wcsncpy(full, file, MAX_PATH - 1);
    // wcsncpy writes no terminator when it fills its count.
    full[MAX_PATH - 1] = L'\0';
    SetTrayIconSource(full, iconNumber);
    ApplyFreeze(freeze);
    // While the icon is hidden only the settings change; the form without a file shows it again.
    if (!NoTrayIconSetting()) RefreshTrayIcon(true);
    return ExecResult::Ok;
}

// Options of an item: "P" followed by an integer, the priority of its thread.
void ApplyItemOptions(ScriptMenuItem& item, const wchar_t* options) {
    for (const wchar_t* p = options; *p;) {
        while (*p == L' ' || *p == L'\t') ++p;
        const wchar_t* word = p;
        while (*p && *p != L' ' && *p != L'\t') ++p;
        // A lone "P" and words such as "Pabc" are passed over without an error. With "P3 P5" the
        // later word wins and the priority is 5.
        if ((word[0] == L'P' || word[0] == L'p') && p > word + 1) {
            const std::wstring number(word + 1, size_t(p - word - 1));
            if (IsPureInteger(number.c_str())) item.Priority = int(wcstol(number.c_str(), nullptr, 10));
        }
    }
}

// Add (and Insert before `before`): a new item, or an existing one updated in place.
ExecResult AddItem(ScriptLine* line, ScriptMenu& menu, const wchar_t* name, const wchar_t* targetText,
                   const wchar_t* options, ScriptMenuItem* before) {
    ScriptMenuItem* item = FindMenuItem(menu, name);
    // An existing item with options but no target changes only its options and keeps its label or
    // submenu.
    if (item && !*targetText && *options) {
        ApplyItemOptions(*item, options);
        return ExecResult::Ok;
    }
    // Without a target the item's own name is the label: "Menu, Tray, Add, Open" looks up the
    // label Open. A leading colon names a submenu instead.
    const wchar_t* target = *targetText ? targetText : name;
    ScriptMenu* submenu = nullptr;
    ScriptLabel* label = nullptr;
    if (target[0] == L':') {
        submenu = LookupMenu(target + 1);
        if (!submenu) return Failure(line, Msg::SubmenuMissing, target + 1);
        // A menu must not end up inside itself through its submenus. These checks come before an
        // item is created, so a failure adds none.
        if (MenuContains(*submenu, menu)) return Failure(line, Msg::SubmenuHoldsParent, target + 1);
    } else {
        label = LookupLabel(target);
        if (!label) return Failure(line, Msg::TargetLabelMissing, target);
    }
    // Only a new item uses `before`; an existing one keeps its place.
    if (!item) {
        if (wcslen(name) > MaxMenuNameChars) return Failure(line, Msg::MenuItemNameTooLong, name);
        item = AddMenuItem(menu, name, before);
        if (!item) return Failure(line, Msg::TooManyMenuItems);
    }
    // One of the two is null, so that changing a submenu item to a label, or the reverse, leaves
    // no trace of the old target.
    item->Label = label;
    item->Submenu = submenu;
    ApplyItemOptions(*item, options);
    RefreshMenuHandle(menu);
    return ExecResult::Ok;
}

ExecResult SetItemIcon(ScriptLine* line, ScriptMenu& menu, ScriptMenuItem& item, const wchar_t* file,
                       const wchar_t* number, const wchar_t* width) {
    // The old bitmap goes first, and the pointer is cleared with it, so a failed load leaves the
    // item without an icon rather than with a deleted handle.
    if (item.Icon) DeleteObject(item.Icon);
    item.Icon = nullptr;
    if (*file && !Is(file, L"*")) {
        int iconNumber = *number ? _wtoi(number) : 1;
        if (iconNumber == 0) iconNumber = 1;
        int w = *width ? _wtoi(width) : 0;
        // Widths outside 1 to 256, and a blank one, become the system's small icon width.
        if (w <= 0 || w > 256) w = GetSystemMetrics(SM_CXSMICON);
        HICON icon = LoadIconFromFile(file, iconNumber, w, w);
        if (!icon) {
            // The old icon is already gone, so the menu has to be refreshed on failure too.
            RefreshMenuHandle(menu);
            return Failure(line, Msg::MenuCantLoadIcon, file);
        }
        // The height keeps the icon's proportions.
        ICONINFO iconInfo = {};
        int h = w;
        if (GetIconInfo(icon, &iconInfo)) {
            BITMAP shape = {};
            // Example: a 32 by 48 colour bitmap at w = 16 gives h = 16 * 48 / 32 = 24. A
            // monochrome icon has only a mask, with its two halves stacked, so half the bitmap's
            // height counts.
            if (GetObjectW(iconInfo.hbmColor ? iconInfo.hbmColor : iconInfo.hbmMask, sizeof shape, &shape) && shape.bmWidth)
                h = MulDiv(w, iconInfo.hbmColor ? shape.bmHeight : shape.bmHeight / 2, shape.bmWidth);
            // GetIconInfo creates both bitmaps for the caller, who has to delete them.
            if (iconInfo.hbmColor) DeleteObject(iconInfo.hbmColor);
            if (iconInfo.hbmMask) DeleteObject(iconInfo.hbmMask);
        }
        if (h <= 0 || h > 256) h = w;
        item.Icon = IconBitmap(icon, w, h);
        DestroyIcon(icon);
    }
    RefreshMenuHandle(menu);
    return ExecResult::Ok;
}

}  // namespace

// Works from the general to the particular: the error mode, the tray's own settings, the whole
// menu, then one item. A sub-command that serves two levels, such as Icon or Delete, leaves the
// earlier switch when its parameters name an item, so the order of the stages matters.
ExecResult MenuCommand(ScriptLine* line) {
    const wchar_t* name = ArgText(0);
    const wchar_t* subWord = ArgText(1);
    const wchar_t* p3 = ArgText(2);
    const wchar_t* p4 = ArgText(3);
    const wchar_t* p5 = ArgText(4);
    const wchar_t* p6 = ArgText(5);

    if (Is(subWord, L"UseErrorLevel")) {
        // Any parameter but "Off" turns the mode on, a blank one included.
        g_useErrorLevel = !Is(p3, L"Off");
        if (g_useErrorLevel) SetErrorLevel(false);
        return ExecResult::Ok;
    }
    // Cleared at the start, so a 1 afterwards comes from this line's failure and not from an
    // earlier one.
    if (g_useErrorLevel) SetErrorLevel(false);
    const Sub sub = SubOf(subWord);
    if (sub == Sub::Invalid) return Failure(line, Msg::Param2Invalid, subWord);
    const bool isTray = Is(name, L"Tray");

    // The tray's own settings.
    switch (sub) {
    case Sub::Tip:
    case Sub::Click:
    case Sub::MainWindow:
    case Sub::NoMainWindow:
        if (!isTray) return Failure(line, Msg::MenuTrayOnly);
        if (sub == Sub::Tip) SetCustomTrayTip(p3);
        else if (sub == Sub::Click) {
            const int clicks = _wtoi(p3);
            // Limited to one or two clicks: 0 and unreadable text give 1, and 3 gives 2.
            TrayMenu().ClicksToActivate = clicks < 2 ? 1 : 2;
        } else SetMainWindowEnabled(sub == Sub::MainWindow);
        return ExecResult::Ok;
    case Sub::Icon:
        if (!IsTrayIconForm(isTray, p3, p4)) break;
        if (!isTray) return Failure(line, Msg::MenuTrayOnly);
        return SetTrayIcon(line, p3, p4, p5);
    case Sub::NoIcon:
        if (*p3) break;
        if (!isTray) return Failure(line, Msg::MenuTrayOnly);
        NoTrayIconSetting() = true;
        RemoveTrayIcon();
        return ExecResult::Ok;
    default:
        break;
    }

    ScriptMenu* menu = LookupMenu(name);
    if (!menu) {
        // Only these three sub-commands create a menu that does not exist yet; with the others an
        // unknown name is an error.
        if (sub != Sub::Add && sub != Sub::Insert && sub != Sub::Standard) return Failure(line, Msg::MenuMissing, name);
        if (wcslen(name) > MaxMenuNameChars) return Failure(line, Msg::MenuNameTooLong, name);
        menu = CreateScriptMenu(name);
    }

    // Sub-commands of the whole menu.
    switch (sub) {
    case Sub::Show: {
        // With one coordinate given, the other comes from the mouse: "Show, 100" uses x 100 and
        // the pointer's y.
        const bool atMouse = !*p3 && !*p4;
        POINT mouse = {};
        if (!atMouse) GetCursorPos(&mouse);
        // An absent coordinate is the mouse's.
        ShowMenu(*menu, atMouse, *p3 ? _wtoi(p3) : mouse.x, *p4 ? _wtoi(p4) : mouse.y);
        return ExecResult::Ok;
    }
    case Sub::Add:
        if (*p3) return AddItem(line, *menu, p3, p4, p5, nullptr);
        // Without a name each such line appends another item with an empty name.
        if (!AddMenuItem(*menu, L"")) return Failure(line, Msg::TooManyMenuItems);
        RefreshMenuHandle(*menu);
        return ExecResult::Ok;
    case Sub::Insert: {
        // Insert, BeforeItem, NewItem [, Label, Options]: an empty BeforeItem appends.
        ScriptMenuItem* before = nullptr;
        if (*p3 && !(before = FindMenuItem(*menu, p3))) return Failure(line, Msg::MenuItemMissing, p3);
        if (*p4) return AddItem(line, *menu, p4, p5, p6, before);
        if (!AddMenuItem(*menu, L"", before)) return Failure(line, Msg::TooManyMenuItems);
        RefreshMenuHandle(*menu);
        return ExecResult::Ok;
    }
    case Sub::Standard:
        menu->WithStandardItems = true;
        RefreshMenuHandle(*menu);
        return ExecResult::Ok;
    case Sub::NoStandard:
        menu->WithStandardItems = false;
        RefreshMenuHandle(*menu);
        return ExecResult::Ok;
    case Sub::Color:
        // The last argument is true unless the parameter is "Single"; a blank colour restores the
        // default.
        SetMenuColor(*menu, *p3 ? ParseColor(p3) : DefaultColor, !Is(p4, L"Single"));
        return ExecResult::Ok;
    case Sub::NoDefault:
        menu->DefaultItem = nullptr;
        RefreshMenuHandle(*menu);
        return ExecResult::Ok;
    case Sub::DeleteAll:
        DeleteAllMenuItems(*menu);
        return ExecResult::Ok;
    default:
        break;
    }
    if (sub == Sub::Default && !*p3) {
        menu->DefaultItem = nullptr;
        RefreshMenuHandle(*menu);
        return ExecResult::Ok;
    }
    if (sub == Sub::Delete && !*p3) {
        // Without an item name the menu itself is deleted, which is refused for the tray menu and
        // for a menu in use as a menu bar. After the removal `menu` must not be touched, hence the
        // immediate return.
        if (menu == &TrayMenu()) return Failure(line, Msg::MenuTrayNotDeletable);
        if (MenuIsMenuBar(*menu)) return Failure(line, Msg::MenuInUse);
        RemoveScriptMenu(*menu);
        return ExecResult::Ok;
    }

    // Sub-commands of one item.
    if (!*p3) return Failure(line, Msg::MenuItemNameBlank);
    ScriptMenuItem* item = FindMenuItem(*menu, p3);
    if (!item) return Failure(line, Msg::MenuItemMissing, p3);
    switch (sub) {
    case Sub::Rename: {
        // An empty new name is not looked up, so several items may have one. An item may also be
        // renamed to the name it already holds.
        ScriptMenuItem* holder = *p4 ? FindMenuItem(*menu, p4) : nullptr;
        if ((holder && holder != item) || wcslen(p4) > MaxMenuNameChars)
            return Failure(line, Msg::MenuItemNameInUse, p4);
        item->Name = p4;
        // An item without a name cannot remain the default.
        if (!*p4 && menu->DefaultItem == item) menu->DefaultItem = nullptr;
        break;
    }
    case Sub::Check: item->Checked = true; break;
    case Sub::Uncheck: item->Checked = false; break;
    case Sub::ToggleCheck: item->Checked = !item->Checked; break;
    case Sub::Enable: item->Enabled = true; break;
    case Sub::Disable: item->Enabled = false; break;
    case Sub::ToggleEnable: item->Enabled = !item->Enabled; break;
    case Sub::Default: menu->DefaultItem = item; break;
    case Sub::Delete:
        DeleteMenuItem(*menu, *item);
        // The item no longer exists here, so this case must not fall through to code that uses it.
        return ExecResult::Ok;
    case Sub::Icon: return SetItemIcon(line, *menu, *item, p4, p5, p6);
    // The empty file makes SetItemIcon remove the present bitmap and load nothing.
    case Sub::NoIcon: return SetItemIcon(line, *menu, *item, L"", L"", L"");
    default: break;
    }
    // Shared by the cases that only changed fields; they leave the switch with break to get here.
    RefreshMenuHandle(*menu);
    return ExecResult::Ok;
}
