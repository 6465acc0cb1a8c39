#pragma once
// Script-built windows: the table of up to 99 numbered windows, their controls, the
// automatic layout of new controls, and the events their window procedure reports to the
// main thread (MsgGuiEvent), where they become script threads.
#include <windows.h>

#include <shellapi.h>  // HDROP

#include <cstdint>
#include <string>
#include <vector>

#include "base/exec_result.h"
#include "gui/main_window.h"  // MsgGuiEvent

struct ListViewData;
struct ScriptLabel;
struct ScriptLine;
struct ScriptMenu;
struct ScriptVar;

constexpr int MaxGuiWindows = 99;
constexpr int MaxGuiControls = 11000;
constexpr int GuiWindowItself = 11000;  // the control number of an event of the window itself

enum class GuiControlType : uint8_t {
    None = 0, Text = 1, Picture = 2, GroupBox = 3, Button = 4, CheckBox = 5, Radio = 6,
    DropDownList = 7, ComboBox = 8, ListBox = 9, ListView = 10, TreeView = 11, Edit = 12,
    DateTime = 13, MonthCal = 14, Hotkey = 15, UpDown = 16, Slider = 17, Progress = 18, Tab = 19,
    StatusBar = 21,
};

constexpr uint8_t GuiFlagCancel = 0x01;
constexpr uint8_t GuiFlagAltSubmit = 0x02;
constexpr uint8_t GuiFlagRunning = 0x10;  // its g-label's thread is running
constexpr uint8_t GuiFlagSystemBackground = 0x20;  // "-Background": the system's colour, not the window's
constexpr uint8_t GuiFlagTransparent = 0x40;       // "BackgroundTrans"
constexpr uint8_t GuiFlagIcon = 0x80;     // a picture holding an icon, not a bitmap
constexpr uint8_t GuiNoTab = 255;      // tabControl of a control outside every tab control

struct GuiControlRec {
    HWND hwnd = nullptr;
    GuiControlType type = GuiControlType::None;
    uint8_t flags = 0;
    uint8_t tabControl = GuiNoTab;  // the tab control holding it
    uint8_t tabPage = 0;            // its page there (for a tab control: its own number)
    bool hiddenByScript = false;    // page switches leave it hidden
    ScriptVar* variable = nullptr;
    ScriptLabel* label = nullptr;
    HANDLE image = nullptr;  // a picture's bitmap or icon, owned by the control
    COLORREF textColor = 0xFF000000;  // "C" option or the window's font colour; 0xFF000000 the default
    ListViewData* listView = nullptr;  // a ListView's sort settings (gui/list_views.h)
};

struct GuiWindow {
    HWND hwnd = nullptr;
    int index = 0;
    std::vector<GuiControlRec> controls;
    ScriptLabel* closeLabel = nullptr;
    ScriptLabel* escapeLabel = nullptr;
    ScriptLabel* sizeLabel = nullptr;
    ScriptLabel* contextMenuLabel = nullptr;
    ScriptLabel* dropFilesLabel = nullptr;
    std::wstring labelPrefix;  // empty: the default ("Gui" or "NGui")
    DWORD style = WS_POPUPWINDOW | WS_CLIPSIBLINGS | WS_DLGFRAME | WS_MINIMIZEBOX;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    wchar_t delimiter = L'|';
    int fontIndex = 0;         // the font table's entry for controls added later
    HFONT font = nullptr;      // that entry's font and point size
    int fontPoints = 8;
    COLORREF fontColor = 0xFF000000;
    COLORREF bgColor = 0xFF000000;
    HBRUSH bgBrush = nullptr;
    COLORREF controlColor = 0xFF000000;
    HBRUSH controlBrush = nullptr;
    int marginX = INT32_MIN, marginY = INT32_MIN;
    int prevX = 0, prevY = 0, prevW = 0, prevH = 0;
    int maxRight = 0, maxBottom = 0;
    int sectionX = 0, sectionY = 0, sectionMaxRight = 0, sectionMaxBottom = 0;
    int defaultButton = -1;
    int tabControlCount = 0;
    uint8_t currentTabControl = GuiNoTab, currentTabPage = 0;  // where new controls go
    bool firstInTab = false;  // the next control is the first on its tab page
    int minWidth = INT32_MIN, minHeight = INT32_MIN, maxWidth = INT32_MIN, maxHeight = INT32_MIN;
    HDROP pendingDrop = nullptr;  // dropped files kept while the drop event's thread runs
    uint8_t runningEvents = 0;    // bit (kind - 5) set while that window event's thread runs
    int defaultListView = -1;  // the controls the LV_ and TV_ functions act on
    int defaultTreeView = -1;
    ScriptMenu* menuBar = nullptr;  // "Gui, Menu"
    bool useTheme = true;  // controls added later use visual styles ("Theme")
    bool neverShown = true;
    bool destroying = false;
};

// The window with number index + 1, or none.
GuiWindow* GuiWindowAt(int index);
GuiWindow* GuiWindowOfHwnd(HWND hwnd);
// Creates the record (and, with `createHandle`, its window) when it does not exist; none
// after reporting.
GuiWindow* EnsureGuiWindow(ScriptLine* line, int index, bool createHandle = true);
// Makes the window of a record that has none; on failure the record is gone (reported).
bool CreateGuiHandle(ScriptLine* line, GuiWindow& window);
void GuiWindowDestroy(GuiWindow& window);
void GuiWindowSubmit(GuiWindow& window, bool hide);
ExecResult GuiWindowOptions(ScriptLine* line, GuiWindow& window, const wchar_t* options);
void GuiWindowShow(GuiWindow& window, const wchar_t* options, const wchar_t* title);
ExecResult GuiAddControl(ScriptLine* line, GuiWindow& window, const wchar_t* type, const wchar_t* options,
                         const wchar_t* text);
// Gui Font: the font table's entry for the options and face (made when no window has it yet).
ExecResult GuiSetFont(ScriptLine* line, GuiWindow& window, const wchar_t* options, const wchar_t* face);
void GuiUseDefaultFont(GuiWindow& window);
void GuiSetColor(GuiWindow& window, const wchar_t* windowColor, const wchar_t* controlColor);

// Loads a Pic control's picture: `text` is the file, optionally after "*wN", "*hN" and
// "*IconN" options; width and height 0 mean the picture's own size, -1 keeps the aspect
// ratio. Returns the size shown (0 by 0 when the picture could not be loaded).
SIZE GuiSetPicture(GuiControlRec& control, const wchar_t* text, int width, int height, int iconNumber);
void GuiFreePicture(GuiControlRec& control);

// Tab controls, numbered from 0 in the order they were added: the control's index (-1 for
// none), its page area in window coordinates, and showing only the selected page's controls.
int GuiTabControlIndex(GuiWindow& window, int tabNumber);
bool GuiTabDisplayArea(GuiWindow& window, int tabNumber, RECT& area);
void GuiShowTabPages(GuiWindow& window, int tabNumber);
void GuiShowAllTabPages(GuiWindow& window);
bool GuiControlOnHiddenPage(GuiWindow& window, const GuiControlRec& control);
// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp turn the pages of the tab control that
// holds the focus (or the first one); true when the key was used so.
bool GuiTabPageKey(GuiWindow& window, const MSG& msg);
// Gui Tab: where later controls go.
ExecResult GuiSelectTab(ScriptLine* line, GuiWindow& window, const wchar_t* page, const wchar_t* tabControl,
                        const wchar_t* exact);

// DateTime, MonthCal and Hotkey contents (false for other types), their initial set-up
// from the text and the "Choose" option, and the notifications and scroll messages of
// controls that become events.
bool GuiSpecialContents(GuiControlRec& control, std::wstring& text);
bool GuiSpecialSetContents(GuiControlRec& control, const wchar_t* value, bool asText);
void GuiSetDateTimeFormat(HWND hwnd, const wchar_t* format);
void GuiSetupSpecialControl(GuiControlRec& control, const wchar_t* text, const std::wstring& choose);
bool GuiControlNotify(GuiWindow& window, int index, const NMHDR* header, LRESULT& result);
void GuiControlScroll(GuiWindow& window, HWND from, int code);

// A control named by variable name, text, class name and number, or window handle; -1 for none.
int GuiFindControl(GuiWindow& window, const wchar_t* name);
// What Submit stores and GuiControlGet reads.
std::wstring GuiControlContents(GuiWindow& window, int control);
// GuiControl with no sub-command (or "Text"): set contents.
void GuiControlSetContents(GuiWindow& window, int control, const wchar_t* value, bool asText);
// Selects an item by position (1-based) or by leading text; reports the selection change
// to the control's g-label as a click would. False when nothing was selected.
bool GuiControlChoose(GuiWindow& window, int control, const wchar_t* value, bool byText);
ExecResult GuiControlOptions(ScriptLine* line, GuiWindow& window, int control, const wchar_t* options);

// Registers the event launcher (at start-up) and the built-in variables the windows own
// (before the script is read).
void InstallGuiWindows();
void RegisterGuiVariables();
