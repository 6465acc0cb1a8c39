#pragma once
// What the built-in variables A_ThisHotkey, A_PriorHotkey, their time stamps and A_EndChar
// report. The launchers of hotkey and hotstring threads write it before a thread starts.
#include <windows.h>

struct HotkeyEventNames {
    const wchar_t* ThisHotkey = L"";   // permanent text
    const wchar_t* PriorHotkey = L"";
    DWORD ThisTick = 0;
    DWORD PriorTick = 0;
    bool HaveThis = false;
    bool HavePrior = false;
    wchar_t EndChar[2] = {};
};

HotkeyEventNames& HotkeyNames();

// A new hotkey or hotstring thread is about to run: the current one becomes the prior.
void RecordHotkeyLaunch(const wchar_t* name);
