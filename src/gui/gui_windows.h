#pragma once
// Script-built windows: the table of up to 99 numbered windows, their controls, the
// automatic layout of new controls, and the events their window procedure reports to the
// main thread (MsgGuiEvent), where they become script threads.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/exec_result.h"
#include "gui/main_window.h"  // MsgGuiEvent

struct ScriptLabel;
struct ScriptLine;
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

struct GuiControlRec {
    HWND hwnd = nullptr;
    GuiControlType type = GuiControlType::None;
    uint8_t flags = 0;
    ScriptVar* variable = nullptr;
    ScriptLabel* label = nullptr;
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
    HFONT font = nullptr;      // for controls added later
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
    bool neverShown = true;
    bool destroying = false;
};

// The window with number index + 1, or none.
GuiWindow* GuiWindowAt(int index);
GuiWindow* GuiWindowOfHwnd(HWND hwnd);
// Creates the record (and its window) when it does not exist; none after reporting.
GuiWindow* EnsureGuiWindow(ScriptLine* line, int index);
void GuiWindowDestroy(GuiWindow& window);
void GuiWindowSubmit(GuiWindow& window, bool hide);
ExecResult GuiWindowOptions(ScriptLine* line, GuiWindow& window, const wchar_t* options);
void GuiWindowShow(GuiWindow& window, const wchar_t* options, const wchar_t* title);
ExecResult GuiAddControl(ScriptLine* line, GuiWindow& window, const wchar_t* type, const wchar_t* options,
                         const wchar_t* text);
ExecResult GuiSetFont(ScriptLine* line, GuiWindow& window, const wchar_t* options, const wchar_t* face);
void GuiSetColor(GuiWindow& window, const wchar_t* windowColor, const wchar_t* controlColor);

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
