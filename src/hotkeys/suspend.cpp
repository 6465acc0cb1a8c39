/*
 * Keeps the suspended flag and, only when it really changes, tells the installed handler, the tray
 * icon and the menu check mark, in that order.
 */
#include "hotkeys/suspend.h"

#include "gui/main_window.h"
#include "gui/tray_icon.h"

namespace {

bool g_suspended = false;
SuspendChangeHandler g_handler = nullptr;

}  // namespace

bool ScriptIsSuspended() { return g_suspended; }

void SetScriptSuspended(bool suspended) {
    if (suspended == g_suspended) return;
    // Stored first, so a handler calling ScriptIsSuspended sees the new state.
    g_suspended = suspended;
    if (g_handler) g_handler(suspended);
    RefreshTrayIcon(false);
    CheckSuspendMenuItem(suspended);
}

void ToggleScriptSuspended() { SetScriptSuspended(!g_suspended); }

void SetSuspendChangeHandler(SuspendChangeHandler handler) { g_handler = handler; }
