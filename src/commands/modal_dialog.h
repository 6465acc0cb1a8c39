#pragma once
// What every modal dialog of the program shares: while it is up the calling thread is
// interruptible (hotkeys and timers keep running inside the dialog's own message loop), and
// the main window is told that a dialog is about to appear so that it can bring the dialog to
// the foreground and arm its time-out. The thread's critical state comes back afterwards.
#include <windows.h>

// The title a dialog without one of its own gets: the script's name, or the product's.
const wchar_t* DefaultDialogTitle();

// The window that owns the current thread's dialogs, or none.
HWND DialogOwnerWindow();

// One modal dialog of the current thread. Construct it just before the dialog is created;
// `timeoutMs` (0: none) is armed by the main window on the dialog it finds.
class ModalDialogScope {
public:
    explicit ModalDialogScope(DWORD timeoutMs, bool notifyMainWindow = true);
    ~ModalDialogScope();
    ModalDialogScope(const ModalDialogScope&) = delete;
    ModalDialogScope& operator=(const ModalDialogScope&) = delete;

private:
    bool WasCritical;
};
