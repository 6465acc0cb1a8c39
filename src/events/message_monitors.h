#pragma once
// The dispatch side of OnMessage: a monitored message runs its function as a new thread
// before the message goes anywhere else.
#include <windows.h>

// True when the message counts as handled (the function returned a value, which `result`
// then holds). `msg`, when given, supplies the cursor position and time of the message.
bool RunMessageMonitor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const MSG* msg,
                       LRESULT* result);
