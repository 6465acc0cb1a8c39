#pragma once
// The texts of the main window's diagnostic views: the recently executed lines, the
// variables with their contents, and the script-information header and footer of the
// key-history view. Every renderer writes into the caller's buffer of `room` characters
// (terminator included), never beyond it, always terminated, and returns the characters
// written. The hotkey list and the key-history table come from their own modules.
#include <windows.h>

#include <cstddef>

struct LineHistoryEntry;
struct ScriptFunc;
struct LocalVarLists;

// The views are rendered into a buffer of this many characters.
constexpr size_t DiagnosticViewChars = 65534;

// ---- Lines view ----

// The executor's history, with GetTickCount() as "now".
size_t RenderLinesView(wchar_t* buffer, size_t room);
// The same over any history ring: `history` has LineHistorySize entries, `nextIndex` is the
// slot the next line would be written to (so the oldest entry), `now` the current tick.
size_t RenderLinesViewFrom(const LineHistoryEntry* history, int nextIndex, DWORD now, wchar_t* buffer,
                           size_t room);

// ---- Variables view ----

// The current thread's function (running, or set aside by a Gosub) and the globals.
size_t RenderVariablesView(wchar_t* buffer, size_t room);
// The same for `func`'s locals (none: top level) and the given global lists.
size_t RenderVariablesViewFrom(const ScriptFunc* func, const LocalVarLists& globals, wchar_t* buffer,
                               size_t room);

// ---- Key-history view ----

// What the script-information header shows, gathered by the caller.
struct ScriptInfoFields {
    const wchar_t* WindowTitle = nullptr;  // the foreground window's; cut to 100 characters
    bool KeybdHookInstalled = false;
    bool MouseHookInstalled = false;
    unsigned EnabledTimerCount = 0;
    unsigned TimerCount = 0;
    const wchar_t* const* EnabledTimerNames = nullptr;  // the enabled timers' label names
    size_t EnabledTimerNameCount = 0;
    int RunningThreads = 0;
    int PausedThreads = 0;  // without the idle state's pause outside the auto-execute section
    int PumpLayers = 0;     // nested message-pump calls
    const wchar_t* Modifiers = nullptr;  // key names of the modifiers down now
};

// The header lines, each ending in CR LF.
size_t RenderScriptInfoHeader(const ScriptInfoFields& fields, wchar_t* buffer, size_t room);
// What ends the key-history view.
const wchar_t* KeyHistoryFooter(bool keyHistoryExists);
// Header, then `historyTable` (the key-history table's text; may be none), then the footer.
size_t RenderKeyHistoryView(const ScriptInfoFields& fields, const wchar_t* historyTable, bool keyHistoryExists,
                            wchar_t* buffer, size_t room);
