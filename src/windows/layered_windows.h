#pragma once
// The layered-window calls, looked up once from user32 so that the program still starts
// on a system without them.
#include <windows.h>

struct LayeredWindowCalls {
    BOOL(WINAPI* Set)(HWND, COLORREF, BYTE, DWORD) = nullptr;
    BOOL(WINAPI* Get)(HWND, COLORREF*, BYTE*, DWORD*) = nullptr;
};
const LayeredWindowCalls& LayeredCalls();
