#pragma once
// The program's message box, shown by the MsgBox command and for the program's own notices:
// at most seven open at once, interruptible while open, ended by its time-out.
#include <windows.h>

constexpr int MsgBoxTimedOut = -2;

// The button pressed, MsgBoxTimedOut, or 0 when no box could be shown. `timeoutSeconds` of 0
// means none. The answer is also left in the current thread's LastMsgBoxAnswer.
int ShowMessageBox(const wchar_t* text, UINT options, const wchar_t* title, double timeoutSeconds, HWND owner);

