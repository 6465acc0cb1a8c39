#pragma once
// Script menus: the menus the Menu command describes (pop-up menus, the tray icon's menu,
// menu bars of GUI windows). The module owns every ScriptMenu and ScriptMenuItem; the
// system menu of each is made only when it is first shown or attached, and from then on is
// kept in step with every change. Choosing an item posts the menu-command message, which
// becomes a thread running the item's label.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

struct ScriptLabel;
struct ScriptMenu;

constexpr size_t MaxMenuNameChars = 260;
constexpr UINT FirstMenuItemId = 11003;
constexpr UINT MenuItemIdLimit = 65300;  // ids below this; the standard items start here

enum class MenuForm : int { None = 0, Popup = 1, MenuBar = 2 };

struct ScriptMenuItem {
    std::wstring Name;  // empty for a separator
    UINT Id = 0;
    ScriptLabel* Label = nullptr;
    ScriptMenu* Submenu = nullptr;
    ScriptMenu* Menu = nullptr;  // the menu that holds the item
    int Priority = 0;
    bool Enabled = true;
    bool Checked = false;
    HBITMAP Icon = nullptr;  // the item's picture, a 32-bit bitmap
};

struct ScriptMenu {
    std::wstring Name;
    std::vector<std::unique_ptr<ScriptMenuItem>> Items;  // in display order
    ScriptMenuItem* DefaultItem = nullptr;
    bool WithStandardItems = false;
    int ClicksToActivate = 2;  // tray only: 1 a single click, 2 a double click
    HMENU Handle = nullptr;
    MenuForm Form = MenuForm::None;
    HBRUSH Brush = nullptr;
    COLORREF Color = 0xFF000000;  // the default background
    bool ColorSubmenus = true;    // the colour passes on to the submenus
};

// Start-up: the Tray menu (with the standard items) and the launcher of menu threads.
void InstallScriptMenus();
void RegisterMenuVariables();

ScriptMenu* LookupMenu(const wchar_t* name);
ScriptMenu& TrayMenu();
// A new, empty menu; none when the name is longer than MaxMenuNameChars.
ScriptMenu* CreateScriptMenu(const wchar_t* name);
// Deletes a menu (never the tray menu): removes it from the menus that hold it as a submenu,
// destroys its system menu and brush.
void RemoveScriptMenu(ScriptMenu& menu);
// The menu is in use as a GUI window's menu bar.
bool MenuIsMenuBar(const ScriptMenu& menu);

ScriptMenuItem* FindMenuItem(ScriptMenu& menu, const wchar_t* name);
// A new item named `name` before `before` (none: at the end); none when every id is taken.
ScriptMenuItem* AddMenuItem(ScriptMenu& menu, const wchar_t* name, ScriptMenuItem* before = nullptr);
void DeleteMenuItem(ScriptMenu& menu, ScriptMenuItem& item);
void DeleteAllMenuItems(ScriptMenu& menu);
// `sub` is `menu` itself or holds it at any depth.
bool MenuContains(const ScriptMenu& sub, const ScriptMenu& menu);

// The system menu of `menu` as a pop-up or a menu bar, made if needed.
HMENU BuildMenuHandle(ScriptMenu& menu, MenuForm form);
// After any change to a menu: its system menu (if it has one) is made again in place, so
// the menus and windows that hold it keep it, and the windows' menu bars are redrawn.
void RefreshMenuHandle(ScriptMenu& menu);
void SetMenuColor(ScriptMenu& menu, COLORREF color, bool submenusToo);

// Shows the menu at the mouse (no coordinates) or at x, y and lets the chosen item's
// command be handled before returning.
void ShowMenu(ScriptMenu& menu, bool atMouse, int x, int y);

// For the main window: whether `id` is a script menu item's; the tray's default action and
// the right click on the tray icon.
bool IsScriptMenuItemId(UINT id);
void RunTrayDefaultAction();
void ShowTrayMenu();

// The GUI window of index `guiIndex` chose item `id` of its menu bar (or a standard item).
bool HandleGuiMenuCommand(int guiIndex, UINT id);

// "Menu, Tray, MainWindow" and NoMainWindow.
void SetMainWindowEnabled(bool enabled);

// The custom tray icon's file and number, for A_IconFile and A_IconNumber.
void SetTrayIconSource(const wchar_t* file, int number);
