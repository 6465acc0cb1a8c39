/*
 * Keeps the script's labels in a doubly linked list, in order of creation, held in file-wide
 * pointers. A label is created before the line it stands for exists, so it waits without one until
 * PointWaitingLabels gives the next suitable line to all waiting labels at once. Labels and their
 * names live in the script arena.
 */
#include "loader/labels.h"

#include <new>
#include <cwchar>
#include <string>
#include <string_view>

#include "core/arena.h"
#include "core/error_report.h"
#include "loader/command_table.h"
#include "loader/script_line.h"

namespace {

ScriptLabel* g_first = nullptr;
ScriptLabel* g_last = nullptr;
ScriptLabel* g_clipboardWatch = nullptr;

ScriptLabel* NewLabel(const wchar_t* name, size_t length) {
    PermArena& arena = ScriptArena();
    const wchar_t* copy = arena.CopyText(name, ptrdiff_t(length));
    if (!copy) return nullptr;
    void* block = arena.Allocate(sizeof(ScriptLabel));
    if (!block) {
        ReportLoadError(L"Out of memory.");
        return nullptr;
    }
    auto* label = new (block) ScriptLabel();
    label->Name = copy;
    return label;
}

}  // namespace

ExecResult CreateLabel(const wchar_t* name, size_t length, bool allowDuplicate) {
    std::wstring_view wanted(name, length);
    if (!allowDuplicate) {
        for (ScriptLabel* label = g_first; label; label = label->Successor) {
            // The lengths are compared first, since _wcsnicmp alone would take an existing
            // "Starter" for a duplicate of "Start".
            if (wcslen(label->Name) == length && _wcsnicmp(label->Name, name, length) == 0)
                return ReportLoadError(L"Duplicate label.", std::wstring(wanted).c_str());
        }
    }
    ScriptLabel* label = NewLabel(name, length);
    if (!label) return Fail;
    label->Predecessor = g_last;
    if (g_last) g_last->Successor = label; else g_first = label;
    g_last = label;
    // With duplicates allowed, the latest such label is kept here, while LookupLabel returns the
    // earliest.
    if (length == 17 && _wcsnicmp(name, L"OnClipboardChange", 17) == 0) g_clipboardWatch = label;
    return Ok;
}

ScriptLabel* LookupLabel(const wchar_t* name) {
    if (!name || !*name) return nullptr;
    for (ScriptLabel* label = g_first; label; label = label->Successor)
        if (_wcsicmp(label->Name, name) == 0) return label;
    return nullptr;
}

// This label stays out of the list, so LookupLabel cannot find it and PointWaitingLabels never
// gives it a line.
ScriptLabel* CreateEndLabel() { return NewLabel(L"", 0); }

ScriptLabel* FirstLabel() { return g_first; }
ScriptLabel* LastLabel() { return g_last; }
ScriptLabel* ClipboardWatchLabel() { return g_clipboardWatch; }

ExecResult PointWaitingLabels(ScriptLine* line) {
    // Waiting labels always form the tail of the list. If A has a line and B and C do not, the
    // walk goes back from C to A, and B is the first to fill.
    ScriptLabel* label = g_last;
    while (label && !label->Line) label = label->Predecessor;
    ScriptLabel* waiting = label ? label->Successor : g_first;
    if (!waiting) return Ok;
    // These checks apply only when a label is waiting, and run before any label is changed, so a
    // refused line leaves them all waiting.
    if (line->Command == CmdBlockBegin && line->LoadValue == 1)
        return ReportLoadError(L"A label must not point to a function.");
    if (line->Command == CmdElse) return ReportLoadError(L"A label must not point to an ELSE.");
    if (line->Command == CmdBlockEnd)
        return ReportLoadError(L"A label must not point to the end of a block. For loops, use Continue vs. Goto.");
    for (; waiting; waiting = waiting->Successor) waiting->Line = line;
    return Ok;
}
