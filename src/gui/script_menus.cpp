// Script menus (see script_menus.h).
#include "gui/script_menus.h"

#include <cwchar>
#include <unordered_map>

#include "core/script_context.h"
#include "events/message_pump.h"
#include "events/scheduler.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "gui/gui_windows.h"
#include "gui/main_window.h"
#include "gui/tray_icon.h"
#include "names/labels.h"
#include "values/builtin_var_text.h"
#include "values/builtin_vars.h"

namespace {

constexpr int CoordModeMenuBit = 16;  // the thread's coordinate mode for menus is the screen

// The unique_ptrs keep each ScriptMenu at a fixed address while the vector grows or shrinks, which
// the raw pointers in Submenu, Menu, menuBar and g_tray rely on.
std::vector<std::unique_ptr<ScriptMenu>> g_menus;
// Non-owning: AddMenuItem enters an item and ReleaseItem takes it out, which has to happen before
// the item is freed.
std::unordered_map<UINT, ScriptMenuItem*> g_itemsById;
UINT g_nextId = FirstMenuItemId;
ScriptMenu* g_tray = nullptr;

// The last chosen item, for A_ThisMenu, A_ThisMenuItem and A_ThisMenuItemPos.
std::wstring g_thisMenu, g_thisMenuItem;
// The custom tray icon's source, for A_IconFile and A_IconNumber.
std::wstring g_iconFile;
int g_iconNumber = 0;

bool SameName(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// The next free command id: counting up from FirstMenuItemId, wrapping below the standard
// items, skipping ids in use; 0 when every one is taken.
UINT NextFreeId() {
    // Each id is tried at most once per call. Because g_nextId carries on from the last id given
    // out, a freed id is not reused until the count wraps, so a posted message for a deleted item
    // finds nothing rather than a newer item.
    for (UINT tried = 0; tried < MenuItemIdLimit - FirstMenuItemId; ++tried) {
        const UINT id = g_nextId;
        g_nextId = g_nextId + 1 >= MenuItemIdLimit ? FirstMenuItemId : g_nextId + 1;
        if (!g_itemsById.count(id)) return id;
    }
    return 0;
}

// Gives up what an item holds outside its record: its id and its icon bitmap. Every path that
// erases items calls this first, or g_itemsById would keep a dangling pointer.
void ReleaseItem(ScriptMenuItem& item) {
    g_itemsById.erase(item.Id);
    if (item.Icon) DeleteObject(item.Icon);
    item.Icon = nullptr;
}

// Takes every item out of a system menu without destroying the submenus they show.
void DetachItems(HMENU handle) {
    // RemoveMenu, unlike DeleteMenu, leaves a submenu's handle alive. Stopping at the first
    // failure keeps the loop from spinning on an item that will not go.
    while (GetMenuItemCount(handle) > 0)
        if (!RemoveMenu(handle, 0, MF_BYPOSITION)) break;
}

// DestroyMenu also destroys the submenus still attached, and those handles belong to other
// ScriptMenu records, so the items are detached first.
void DestroyMenuHandle(ScriptMenu& menu) {
    if (!menu.Handle) return;
    DetachItems(menu.Handle);
    DestroyMenu(menu.Handle);
    menu.Handle = nullptr;
    menu.Form = MenuForm::None;
}

using SetMenuInfoRoutine = BOOL(WINAPI*)(HMENU, const MENUINFO*);

// Looked up by name: systems without it show menus in the default colours.
SetMenuInfoRoutine SetMenuInfoCall() {
    static bool looked = false;
    static SetMenuInfoRoutine routine = nullptr;
    // A failed lookup is remembered as well, so the search happens once.
    if (!looked) {
        looked = true;
        if (HMODULE user = GetModuleHandleW(L"user32.dll"))
            routine = reinterpret_cast<SetMenuInfoRoutine>(reinterpret_cast<void*>(GetProcAddress(user, "SetMenuInfo")));
    }
    return routine;
}

void ApplyMenuInfo(ScriptMenu& menu) {
    SetMenuInfoRoutine setInfo = SetMenuInfoCall();
    if (!setInfo) return;
    MENUINFO info = {};
    info.cbSize = sizeof info;
    // MIM_BACKGROUND is set even when Brush is null, so that removing a colour brings the default
    // background back.
    info.fMask = MIM_BACKGROUND | MIM_STYLE | (menu.ColorSubmenus ? MIM_APPLYTOSUBMENUS : 0);
    info.hbrBack = menu.Brush;
    info.dwStyle = MNS_CHECKORBMP;
    setInfo(menu.Handle, &info);
}

// Windows does not repaint a window's menu bar when its menu changes; DrawMenuBar has to be called
// for it.
void RedrawMenuBars() {
    for (int i = 0; i < MaxGuiWindows; ++i)
        if (GuiWindow* window = GuiWindowAt(i))
            if (window->menuBar && window->hwnd) DrawMenuBar(window->hwnd);
}

// Makes the system menu's items again from the record.
void FillMenuHandle(ScriptMenu& menu) {
    // The handle itself stays the same, so parents and windows that hold it need no update after a
    // refill.
    HMENU handle = menu.Handle;
    DetachItems(handle);
    // The standard items go in first, so the script's items start at a position equal to their
    // count; the default item's position below depends on this order.
    if (menu.WithStandardItems) AppendStandardTrayItems(handle);
    for (const std::unique_ptr<ScriptMenuItem>& entry : menu.Items) {
        ScriptMenuItem& item = *entry;
        // An empty name is what marks a separator.
        if (item.Name.empty()) {
            AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const UINT flags = (item.Enabled ? MF_ENABLED : MF_GRAYED) | (item.Checked ? MF_CHECKED : MF_UNCHECKED);
        if (item.Submenu) {
            // Builds the submenu if it has no pop-up handle yet, which in turn fills that menu and
            // the ones below it.
            HMENU sub = BuildMenuHandle(*item.Submenu, MenuForm::Popup);
            AppendMenuW(handle, MF_POPUP | flags, reinterpret_cast<UINT_PTR>(sub), item.Name.c_str());
        } else {
            AppendMenuW(handle, MF_STRING | flags, item.Id, item.Name.c_str());
        }
        // The icon is set by position, count - 1 being the item just appended, because an item
        // that opens a submenu was not appended with its command id.
        if (item.Icon) {
            MENUITEMINFOW info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_BITMAP;
            info.hbmpItem = item.Icon;
            SetMenuItemInfoW(handle, UINT(GetMenuItemCount(handle) - 1), TRUE, &info);
        }
    }
    int defaultPosition = -1;
    // With 10 standard items and 3 of the script's, the count is 13 and standard is 10, so a
    // default at index 1 of Items lands on position 11.
    if (menu.DefaultItem) {
        const int standard = GetMenuItemCount(handle) - int(menu.Items.size());
        for (size_t i = 0; i < menu.Items.size(); ++i)
            if (menu.Items[i].get() == menu.DefaultItem) defaultPosition = standard + int(i);
    }
    // The script's default goes by position, the tray's Open item by command id, and UINT(-1)
    // leaves the menu with no default.
    if (defaultPosition >= 0) SetMenuDefaultItem(handle, UINT(defaultPosition), TRUE);
    else if (&menu == g_tray && menu.WithStandardItems && Flags().MainWindowEnabled)
        SetMenuDefaultItem(handle, IdTrayOpen, FALSE);
    else SetMenuDefaultItem(handle, UINT(-1), FALSE);
    ApplyMenuInfo(menu);
}

// The parents of `menu` hold its old handle after it was made again: they are made again too.
void RefreshParentsOf(const ScriptMenu& menu) {
    for (const std::unique_ptr<ScriptMenu>& other : g_menus) {
        if (other.get() == &menu || !other->Handle) continue;
        for (const std::unique_ptr<ScriptMenuItem>& item : other->Items)
            if (item->Submenu == &menu) {
                // One refill renews all of that parent's items, so the search through them can
                // stop. It finds the new handle already in place and does not make the menu again.
                RefreshMenuHandle(*other);
                break;
            }
    }
}

// ---- the thread of a chosen item ----

struct MenuThreadContext {
    int Gui;  // the GUI window whose menu bar it was, or -1
};

// Starts the label of a chosen item. The id is looked up afresh because the message was posted,
// and the item may have been deleted since. False means that no thread was started: unknown id, no
// label line, thread limit reached, or a priority below the current thread's.
bool LaunchMenuThread(const MSG& msg) {
    auto found = g_itemsById.find(UINT(msg.lParam));
    if (found == g_itemsById.end()) return false;
    ScriptMenuItem& item = *found->second;
    ScriptLabel* label = item.Label;
    if (!label || !label->Line) return false;
    if (!ThreadLimitAllows(label->Line) || item.Priority < CurrentThread().Priority) return false;
    // The names are copied before the thread runs, since its code may delete the item or the menu;
    // `item` is not touched after the launch.
    g_thisMenu = item.Menu->Name.substr(0, MaxMenuNameChars);
    g_thisMenuItem = item.Name.substr(0, MaxMenuNameChars);
    // A GUI window's menu bar names the window in the high word (its number).
    const int window = HIWORD(msg.wParam);
    // The number is one above the index: a high word of 3 gives index 2. Zero, a number above
    // MaxGuiWindows or a window that no longer exists gives -1. The context lives on this stack
    // frame, so the callback may use it only until RunEventThread returns.
    MenuThreadContext context{window >= 1 && window <= MaxGuiWindows && GuiWindowAt(window - 1) ? window - 1 : -1};
    ArgSlotsBackup slots;
    SaveArgSlots(slots);
    (void)RunEventThread(label, item.Priority, [](ThreadState& thread, void* data) {
        const MenuThreadContext& c = *static_cast<MenuThreadContext*>(data);
        if (c.Gui < 0) return;
        thread.EventGuiNumber = c.Gui;
        thread.DefaultGuiNumber = c.Gui;
        thread.LastFoundWindow = GuiWindowAt(c.Gui)->hwnd;
    }, &context);
    RestoreArgSlots(slots);
    return true;
}

// ---- built-in variables ----

using namespace builtin_vars;

size_t GetThisMenu(wchar_t* buffer, const wchar_t*) { return PutText(buffer, g_thisMenu.c_str()); }
size_t GetThisMenuItem(wchar_t* buffer, const wchar_t*) { return PutText(buffer, g_thisMenuItem.c_str()); }

// The position is worked out from the system menu on each read, building it if need be, so
// standard items and separators count too. It starts at 1, and the first item whose text matches
// without regard to case wins. The result is blank when the menu or the item no longer exists.
size_t GetThisMenuItemPos(wchar_t* buffer, const wchar_t*) {
    ScriptMenu* menu = LookupMenu(g_thisMenu.c_str());
    if (!menu || g_thisMenuItem.empty()) return PutText(buffer, L"");
    // The form the menu already has is asked for, because asking for the other one would destroy
    // the handle and take the bar off its window.
    HMENU handle = BuildMenuHandle(*menu, menu->Form == MenuForm::MenuBar ? MenuForm::MenuBar : MenuForm::Popup);
    const int count = handle ? GetMenuItemCount(handle) : 0;
    for (int position = 0; position < count; ++position) {
        wchar_t text[MaxMenuNameChars + 1] = {};
        if (GetMenuStringW(handle, UINT(position), text, int(MaxMenuNameChars + 1), MF_BYPOSITION) &&
            SameName(g_thisMenuItem, text))
            return PutDecimal(buffer, position + 1);
    }
    return PutText(buffer, L"");
}

size_t GetIconFile(wchar_t* buffer, const wchar_t*) { return PutText(buffer, g_iconFile.c_str()); }

size_t GetIconTip(wchar_t* buffer, const wchar_t*) { return PutText(buffer, CustomTrayTip()); }

size_t GetIconNumber(wchar_t* buffer, const wchar_t*) {
    // Without a custom icon file the number has no meaning and reads as blank.
    if (g_iconFile.empty()) return PutText(buffer, L"");
    return PutDecimal(buffer, g_iconNumber);
}

constexpr BuiltInVarRow MenuRows[] = {
    {L"A_IconFile", GetIconFile},
    {L"A_IconNumber", GetIconNumber},
    {L"A_IconTip", GetIconTip},
    {L"A_ThisMenu", GetThisMenu},
    {L"A_ThisMenuItem", GetThisMenuItem},
    {L"A_ThisMenuItemPos", GetThisMenuItemPos},
};

}  // namespace

// Has to run before anything calls TrayMenu, which dereferences g_tray unchecked.
void InstallScriptMenus() {
    g_tray = CreateScriptMenu(L"Tray");
    g_tray->WithStandardItems = true;
    SetEventLauncher(MsgMenuCommand, LaunchMenuThread);
}

void RegisterMenuVariables() { RegisterBuiltInVars(MenuRows); }

// Names compare without regard to case; null when there is no such menu.
ScriptMenu* LookupMenu(const wchar_t* name) {
    for (const std::unique_ptr<ScriptMenu>& menu : g_menus)
        if (SameName(menu->Name, name)) return menu.get();
    return nullptr;
}

ScriptMenu& TrayMenu() { return *g_tray; }

// Null when the name is too long. It does not look for an existing menu of that name, and
// LookupMenu would return the older of two.
ScriptMenu* CreateScriptMenu(const wchar_t* name) {
    if (wcslen(name) > MaxMenuNameChars) return nullptr;
    g_menus.push_back(std::make_unique<ScriptMenu>());
    g_menus.back()->Name = name;
    return g_menus.back().get();
}

// Asks the windows themselves, since Form only tells how the handle was made, not whether a window
// uses it.
bool MenuIsMenuBar(const ScriptMenu& menu) {
    for (int i = 0; i < MaxGuiWindows; ++i)
        if (GuiWindow* window = GuiWindowAt(i))
            if (window->menuBar == &menu) return true;
    return false;
}

// Items elsewhere that open this menu go first, so that no parent keeps a pointer or handle to it.
// Then its own handle, items and brush are released, and last the record. The caller's reference
// is dead on return.
void RemoveScriptMenu(ScriptMenu& menu) {
    for (const std::unique_ptr<ScriptMenu>& other : g_menus) {
        if (other.get() == &menu) continue;
        bool changed = false;
        // The index stays put after a deletion because the next item slides into its place: with
        // matches at 1 and 2, deleting 1 moves the other to 1.
        for (size_t i = 0; i < other->Items.size();) {
            if (other->Items[i]->Submenu == &menu) {
                DeleteMenuItem(*other, *other->Items[i]);
                changed = true;
            } else {
                ++i;
            }
        }
        (void)changed;
    }
    DestroyMenuHandle(menu);
    for (std::unique_ptr<ScriptMenuItem>& item : menu.Items) ReleaseItem(*item);
    if (menu.Brush) DeleteObject(menu.Brush);
    for (size_t i = 0; i < g_menus.size(); ++i)
        if (g_menus[i].get() == &menu) {
            g_menus.erase(g_menus.begin() + ptrdiff_t(i));
            break;
        }
}

// Separators are never found, as their names are empty.
ScriptMenuItem* FindMenuItem(ScriptMenu& menu, const wchar_t* name) {
    if (!name || !*name) return nullptr;
    for (const std::unique_ptr<ScriptMenuItem>& item : menu.Items)
        if (!item->Name.empty() && SameName(item->Name, name)) return item.get();
    return nullptr;
}

// Inserts in front of `before`, or at the end when that is null or not in this menu. Only the
// record changes: a system menu that already exists shows the item after the next
// RefreshMenuHandle.
ScriptMenuItem* AddMenuItem(ScriptMenu& menu, const wchar_t* name, ScriptMenuItem* before) {
    // The id is taken before anything is changed, so running out of ids leaves the menu as it was.
    const UINT id = NextFreeId();
    if (!id) return nullptr;
    auto item = std::make_unique<ScriptMenuItem>();
    item->Name = name;
    item->Id = id;
    item->Menu = &menu;
    ScriptMenuItem* added = item.get();
    g_itemsById[id] = added;
    auto at = menu.Items.end();
    for (auto i = menu.Items.begin(); i != menu.Items.end(); ++i)
        if (i->get() == before) at = i;
    menu.Items.insert(at, std::move(item));
    return added;
}

// The default is cleared first because FillMenuHandle compares it by address with the remaining
// items. The refill comes last, when the record is complete again.
void DeleteMenuItem(ScriptMenu& menu, ScriptMenuItem& item) {
    if (menu.DefaultItem == &item) menu.DefaultItem = nullptr;
    ReleaseItem(item);
    for (size_t i = 0; i < menu.Items.size(); ++i)
        if (menu.Items[i].get() == &item) {
            menu.Items.erase(menu.Items.begin() + ptrdiff_t(i));
            break;
        }
    RefreshMenuHandle(menu);
}

// Refills once at the end instead of once per item. Standard items remain, since they hang on
// WithStandardItems and not on Items.
void DeleteAllMenuItems(ScriptMenu& menu) {
    for (std::unique_ptr<ScriptMenuItem>& item : menu.Items) ReleaseItem(*item);
    menu.Items.clear();
    menu.DefaultItem = nullptr;
    RefreshMenuHandle(menu);
}

// True when `menu` is `sub` itself or can be reached through its submenus. If A opens B and B
// opens C, MenuContains(A, C) is true, and putting A under C would close a loop. The recursion
// ends only while the submenus form no loop.
bool MenuContains(const ScriptMenu& sub, const ScriptMenu& menu) {
    if (&sub == &menu) return true;
    for (const std::unique_ptr<ScriptMenuItem>& item : sub.Items)
        if (item->Submenu && MenuContains(*item->Submenu, menu)) return true;
    return false;
}

HMENU BuildMenuHandle(ScriptMenu& menu, MenuForm form) {
    // A handle of the right form is reused as it stands; changes to the record reach it through
    // RefreshMenuHandle.
    if (menu.Handle && menu.Form == form) return menu.Handle;
    const bool remade = menu.Handle != nullptr;
    // A pop-up cannot serve as a menu bar nor the other way round (the tray's is always a pop-up).
    if (remade) {
        if (&menu == g_tray) return menu.Handle;
        // A window must not keep a menu bar whose handle is gone: it loses the bar instead.
        for (int i = 0; i < MaxGuiWindows; ++i)
            if (GuiWindow* window = GuiWindowAt(i))
                if (window->menuBar == &menu) {
                    if (window->hwnd) SetMenu(window->hwnd, nullptr);
                    window->menuBar = nullptr;
                }
        DestroyMenuHandle(menu);
    }
    menu.Handle = form == MenuForm::MenuBar ? CreateMenu() : CreatePopupMenu();
    if (!menu.Handle) return nullptr;
    // Handle and Form are set before filling, so that a nested call for this same menu and form
    // returns at once.
    menu.Form = form;
    FillMenuHandle(menu);
    if (remade) RefreshParentsOf(menu);
    return menu.Handle;
}

// Without a handle there is nothing to update, as BuildMenuHandle will fill a new one from the
// record.
void RefreshMenuHandle(ScriptMenu& menu) {
    if (!menu.Handle) return;
    FillMenuHandle(menu);
    RedrawMenuBars();
}

void SetMenuColor(ScriptMenu& menu, COLORREF color, bool submenusToo) {
    if (menu.Brush) DeleteObject(menu.Brush);
    menu.Brush = nullptr;
    menu.Color = color;
    menu.ColorSubmenus = submenusToo;
    // This one value means no colour of its own: Brush stays null and the default background
    // applies.
    if (color != 0xFF000000) menu.Brush = CreateSolidBrush(color);
    // A submenu that leads back to this menu is skipped, as colouring it would recurse without
    // end.
    if (submenusToo)
        for (const std::unique_ptr<ScriptMenuItem>& item : menu.Items)
            if (item->Submenu && item->Submenu != &menu && !MenuContains(*item->Submenu, menu))
                SetMenuColor(*item->Submenu, color, true);
    RefreshMenuHandle(menu);
}

void ShowMenu(ScriptMenu& menu, bool atMouse, int x, int y) {
    if (menu.Items.empty() && !menu.WithStandardItems) return;
    HWND main = MainWindow();
    if (!main) return;
    HMENU handle = BuildMenuHandle(menu, MenuForm::Popup);
    if (!handle) return;
    const bool isTray = &menu == g_tray;
    // The check marks are set at each showing because the pause state is that of whichever thread
    // is current now.
    if (menu.WithStandardItems) {
        CheckMenuItem(handle, IdTraySuspend, MF_BYCOMMAND | (ScriptSuspended() ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(handle, IdTrayPause, MF_BYCOMMAND | (CurrentThread().IsPaused ? MF_CHECKED : MF_UNCHECKED));
    }
    POINT at = {x, y};
    if (atMouse) {
        GetCursorPos(&at);
    } else if (!(CurrentThread().CoordModeBits & CoordModeMenuBit)) {
        HWND foreground = GetForegroundWindow();
        RECT rect;
        if (foreground && !IsIconic(foreground) && GetWindowRect(foreground, &rect)) {
            at.x += rect.left;
            at.y += rect.top;
        }
    }
    // A pop-up menu closes properly on an outside click only when its owner is foreground.
    HWND previous = GetForegroundWindow();
    DWORD owner = 0;
    if (previous) GetWindowThreadProcessId(previous, &owner);
    bool broughtForward = false;
    // A window of this process that is already in front is left there. Otherwise the main window
    // is brought forward, with a second try after a short pump.
    if (!previous || owner != GetCurrentProcessId()) {
        if (!SetForegroundWindow(main)) {
            MessagePump(10, PumpMode::Wait);
            SetForegroundWindow(main);
        }
        broughtForward = true;
    }
    SetMenuVisibleState(1);
    // Returns when the menu closes. Without TPM_RETURNCMD the choice arrives as a WM_COMMAND in
    // the main window's queue, which the pump at the end gets to process before this returns.
    TrackPopupMenuEx(handle, TPM_LEFTBUTTON, at.x, at.y, main, nullptr);
    SetMenuVisibleState(0);
    if (isTray) {
        // The usual companion of a notification icon's menu: a harmless message that makes the
        // switch to the main window complete, so that the menu closes properly the next time.
        PostMessageW(main, WM_NULL, 0, 0);
    } else if (broughtForward && previous && GetForegroundWindow() == main) {
        // Focus goes back only if the main window still has it, so a window activated in the
        // meantime is not pushed behind.
        SetForegroundWindow(previous);
        MessagePump(PumpProcessWaiting, PumpMode::NoBlock);
    }
    MessagePump(PumpProcessWaiting, PumpMode::Wait);
}

bool IsScriptMenuItemId(UINT id) { return g_itemsById.count(id) != 0; }

void RunTrayDefaultAction() {
    ScriptMenu& tray = TrayMenu();
    // The script's default item is posted like a menu choice and so goes through LaunchMenuThread.
    // The wParam of -1 has a high word of 65535, which is not meant as a window number.
    if (tray.DefaultItem) {
        if (HWND main = MainWindow()) PostMessageW(main, MsgMenuCommand, WPARAM(-1), LPARAM(tray.DefaultItem->Id));
        return;
    }
    // The same condition under which FillMenuHandle makes Open the tray's default.
    if (tray.WithStandardItems && Flags().MainWindowEnabled) ShowDiagnosticView(ViewNone, true);
}

void ShowTrayMenu() { ShowMenu(TrayMenu(), true, 0, 0); }

// True when the id was dealt with. Ids from MenuItemIdLimit up are standard commands and run
// directly; script items are posted to the main window.
bool HandleGuiMenuCommand(int guiIndex, UINT id) {
    if (id >= MenuItemIdLimit) return HandleMenuCommand(id, 0);
    if (!IsScriptMenuItemId(id)) return false;
    // The high word is the index plus one, so that 0 can mean no window: index 2 is sent as 3, and
    // LaunchMenuThread turns it back.
    if (HWND main = MainWindow()) PostMessageW(main, MsgMenuCommand, MAKEWPARAM(id, guiIndex + 1), LPARAM(id));
    return true;
}

void SetMainWindowEnabled(bool enabled) {
    if (Flags().MainWindowEnabled == enabled) return;
    Flags().MainWindowEnabled = enabled;
    EnableViewMenuItems(enabled);
    // The tray's default item depends on the flag, so its menu is refilled after the flag has
    // changed.
    RefreshMenuHandle(TrayMenu());
}

// A null file clears the source, after which A_IconFile and A_IconNumber both read as blank.
void SetTrayIconSource(const wchar_t* file, int number) {
    g_iconFile = file ? file : L"";
    g_iconNumber = number;
}
