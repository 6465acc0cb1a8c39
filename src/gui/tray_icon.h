#pragma once
// The notification-area icon of the main window: adding, refreshing for the paused and
// suspended looks, removing; the settings the Menu command gives it (custom icon, freeze,
// tip); the program's icons; and the standard items of the tray menu.
#include <windows.h>

// Identifier of the icon and the message it sends to the main window (lParam is the mouse
// message).
constexpr UINT TrayIconId = 1028;
constexpr UINT MsgTrayIcon = 1028;  // 0x404

// The program's icon numbers.
constexpr int IconMain = 159;
constexpr int IconNormalBeforeXp = 228;
constexpr int IconSuspendedBeforeXp = 229;
constexpr int IconNormal = 230;
constexpr int IconSuspended = 206;
constexpr int IconPaused = 207;
constexpr int IconPausedSuspended = 208;

// The program's icon `number` at the small or large system size: from the executable's
// resources when it has them, else drawn once and kept. Never none for the numbers above.
HICON ProgramIcon(int number, bool large);

// Which icon the tray shows for these states (before any custom icon is considered).
int TrayIconNumber(bool paused, bool suspended, bool hasCustomIcon, bool xpOrLater);

// The tray is driven from a thread of its own: these return at once and the requests are
// carried out in order (a tray can take seconds to answer).
// Adds the icon (custom icon, else the main icon for a script with its own icon, else the
// normal one; tip: custom tip, else ScriptName, else "Zorbin"). On failure there is no icon.
void AddTrayIcon();
// For Pause and Suspend changes: shows the icon of the current state. Unless `force`, does
// nothing while the icon is frozen or when the states are those last shown.
void RefreshTrayIcon(bool force);
// Removes the icon if there is one.
void RemoveTrayIcon();
// At the process end, before the main window goes: drops the requests not yet handed to the
// tray and waits (a moment at most) for the one it is working on.
void SettleTrayForExit();
// At the process end: removes the icon, waiting (a moment at most) only until the removal has
// been handed to the tray, which carries it out even once the process has ended.
void RemoveTrayIconAtExit();
// The icon was added and not removed (false once the tray has refused it).
bool TrayIconShown();

// The suspended state, from the hotkey subsystem (not suspended until it installs this).
using SuspendedQuery = bool (*)();
void SetSuspendedQuery(SuspendedQuery query);
bool ScriptSuspended();

// Settings of "Menu, Tray": a custom icon (both sizes; the small one is shown; the module
// takes ownership and destroys the previous pair; none returns to the standard icons), the
// freeze, and the tip (at most 127 characters; empty clears it; the shown tip is updated).
void SetCustomTrayIcon(HICON small, HICON large);
HICON CustomTrayIcon(bool large);
void SetTrayIconFrozen(bool frozen);
bool TrayIconFrozen();
void SetCustomTrayTip(const wchar_t* tip);
const wchar_t* CustomTrayTip();
// A balloon on the tray icon (TrayTip): title at most 63 characters, text at most 255, shown
// for `timeoutMs` with the NIIF_ icon `flags`. An empty text removes the balloon shown.
void ShowTrayBalloon(const wchar_t* title, const wchar_t* text, UINT timeoutMs, DWORD flags);

// Menu ids of the standard tray items, and of the commands handled without an item.
constexpr UINT IdTrayOpen = 65300;
constexpr UINT IdTrayHelp = 65301;
constexpr UINT IdTrayWindowSpy = 65302;
constexpr UINT IdTrayReload = 65303;
constexpr UINT IdTrayEdit = 65304;
constexpr UINT IdTraySuspend = 65305;
constexpr UINT IdTrayPause = 65306;
constexpr UINT IdTrayExit = 65307;

// Appends "&Open" (only while the main window is enabled), "&Suspend Hotkeys",
// "&Pause Script" and "E&xit" to `menu`.
void AppendStandardTrayItems(HMENU menu);

// A_IsSuspended and A_IconHidden (tray_vars.cpp).
void RegisterTrayVariables();
