/*
 * Holds the one registered clipboard table, borrowed rather than owned; until it is set,
 * AssignClipboardAll returns Fail.
 */
#include "values/clipboard_access.h"

namespace {
const ClipboardAccess* g_access = nullptr;
}

bool g_clipboardHeldOpen = false;

void SetClipboardAccess(const ClipboardAccess* access) { g_access = access; }
const ClipboardAccess* Clipboard() { return g_access; }

ExecResult AssignClipboardAll(ScriptVar& target) { return g_access ? g_access->ReadAll(target) : ExecResult::Fail; }
