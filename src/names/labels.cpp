/*
 * Keeps the script's labels in a doubly linked list in order of creation, with records and names
 * allocated from the permanent arena. CreateLabel appends a label without a line, and
 * PointWaitingLabels later gives one line to the whole run of unbound labels at the tail, so
 * consecutive labels share a target. Lookups walk from the front, so among duplicates the earliest
 * wins.
 */
#include "names/labels.h"
#include "base/messages.h"

#include <new>
#include <cwchar>
#include <string>
#include <string_view>

#include "core/arena.h"
#include "core/error_report.h"
#include "loader/line_data.h"
#include "loader/command_table.h"
#include "loader/script_line.h"

namespace {

ScriptLabel* g_first = nullptr;
ScriptLabel* g_last = nullptr;
ScriptLabel* g_clipboardWatch = nullptr;

// Leaves the record unlinked, which keeps the label from CreateEndLabel out of LookupLabel and
// PointWaitingLabels.
ScriptLabel* NewLabel(const wchar_t* name, size_t length) {
    PermArena& arena = ScriptArena();
    const wchar_t* copy = arena.CopyText(name, ptrdiff_t(length));
    if (!copy) return nullptr;
    void* block = arena.Allocate(sizeof(ScriptLabel));
    if (!block) {
        (void)ReportLoadError(Msg::OutOfMemory);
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
            // The lengths must match first, or a new "Quit" would collide with the first four
            // characters of an existing "Quit2".
            if (wcslen(label->Name) == length && _wcsnicmp(label->Name, name, length) == 0)
                return ReportLoadError(Msg::DuplicateLabel, std::wstring(wanted).c_str());
        }
    }
    ScriptLabel* label = NewLabel(name, length);
    if (!label) return ExecResult::Fail;
    label->Predecessor = g_last;
    if (g_last) g_last->Successor = label; else g_first = label;
    g_last = label;
    if (length == 17 && _wcsnicmp(name, L"OnClipboardChange", 17) == 0) g_clipboardWatch = label;
    return ExecResult::Ok;
}

ScriptLabel* LookupLabel(const wchar_t* name) {
    if (!name || !*name) return nullptr;
    for (ScriptLabel* label = g_first; label; label = label->Successor)
        if (_wcsicmp(label->Name, name) == 0) return label;
    return nullptr;
}

ScriptLabel* CreateEndLabel() { return NewLabel(L"", 0); }

ScriptLabel* FirstLabel() { return g_first; }
ScriptLabel* LastLabel() { return g_last; }
ScriptLabel* ClipboardWatchLabel() { return g_clipboardWatch; }

ExecResult PointWaitingLabels(ScriptLine* line) {
    // With A bound and B and C not, the walk back stops at A and `waiting` becomes B.
    ScriptLabel* label = g_last;
    while (label && !label->Line) label = label->Predecessor;
    ScriptLabel* waiting = label ? label->Successor : g_first;
    if (!waiting) return ExecResult::Ok;
    // The checks come before any assignment, so a refused line leaves the labels still waiting.
    if (OpensFunctionBody(line))
        return ReportLoadError(Msg::LabelAtFunction);
    if (line->Command == CmdElse) return ReportLoadError(Msg::LabelAtElse);
    if (line->Command == CmdBlockEnd)
        return ReportLoadError(Msg::LabelAtBlockEnd);
    for (; waiting; waiting = waiting->Successor) waiting->Line = line;
    return ExecResult::Ok;
}
