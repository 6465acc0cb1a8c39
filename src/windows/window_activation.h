#pragma once
// Bringing a window to the foreground despite the system's foreground lock: the plain
// request first (unless #WinActivateForce), then with the input queues joined, then with
// the Alt-key work-around. Main thread only: it runs the message pump between attempts.
#include <windows.h>

// The new foreground window, or none when the target could not be activated.
HWND ActivateWindow(HWND target);

// Joins the main thread's input to the window's thread when it is another, responding
// thread; true when joined (the caller then calls DetachInput with the same window).
bool AttachForInput(HWND window);
void DetachInput(HWND window);
