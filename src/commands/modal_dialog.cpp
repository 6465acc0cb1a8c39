#include "commands/modal_dialog.h"

#include "base/messages.h"
#include "core/script_context.h"
#include "events/message_pump.h"
#include "events/thread_state.h"
#include "gui/gui_windows.h"
#include "gui/main_window.h"

const wchar_t* DefaultDialogTitle() {
    const wchar_t* name = Script().ScriptName;
    return name && *name ? name : MessageText(Msg::ProductTitle);
}

// Dialogs are owned by a script GUI window only when the thread names one (Gui +OwnDialogs)
// and that window still exists; otherwise they have no owner.
HWND DialogOwnerWindow() {
    const GuiWindow* window = GuiWindowAt(CurrentThread().DialogOwnerGuiNumber);
    return window && window->hwnd && IsWindow(window->hwnd) ? window->hwnd : nullptr;
}

ModalDialogScope::ModalDialogScope(DWORD timeoutMs, bool notifyMainWindow) {
    ThreadState& thread = CurrentThread();
    thread.OwnMsgBoxWindow = nullptr;
    thread.LastMsgBoxTimedOut = 0;
    WasCritical = thread.IsCritical != 0;
    thread.IsCritical = 0;
    thread.Interruptible = 1;
    // What is already waiting is handled first: the dialog's own loop would dispatch it
    // without the pump's rules (a hotkey arriving now must launch its thread normally).
    MSG waiting;
    if (PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE)) MessagePump(PumpProcessWaiting, PumpMode::Wait);
    if (notifyMainWindow && MainWindow())
        PostMessageW(MainWindow(), MsgInstanceNotify, MsgDialogShown, LPARAM(timeoutMs));
}

ModalDialogScope::~ModalDialogScope() {
    ThreadState& thread = CurrentThread();
    thread.IsCritical = WasCritical ? 1 : 0;
    thread.Interruptible = WasCritical ? 0 : 1;
}
