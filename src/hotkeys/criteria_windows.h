#pragma once
// The window tests of #IfWinActive / #IfWinExist criteria. They run on the main thread and
// on the hook thread, so they read window titles with InternalGetWindowText, which sends
// no message: a hung window can never stall the hook.
#include <windows.h>

// The foreground window when it matches the title and text, else none.
HWND CriteriaActiveWindow(const wchar_t* title, const wchar_t* text);
// The first top-level window that matches, else none.
HWND CriteriaExistingWindow(const wchar_t* title, const wchar_t* text);
